// The buffer module's surface service over the renderer's transfers, as the runner installs it.
#include "data/buffer_surface.h"
#include "render/surface_transfer.h"

void InstallSurfaceServices() {
    BufferSurface_Services().describe = GR_Surface_Describe;
    BufferSurface_Services().readPixels = GR_Surface_ReadPixels;
    BufferSurface_Services().writePixels = GR_Surface_WritePixels;
}
