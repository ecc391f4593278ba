// The sources of a plain shader pair for tests that build shader chunks: positions through the
// world-view-projection matrix, the vertex colour out unchanged. kTexturedVertexShader passes the
// texture coordinate on as well, for fragment shaders that sample zn_BaseTexture.
#pragma once

namespace testsupport {

inline const char* const kPlainVertexShader = R"(#version 100
attribute vec3 in_Position;
attribute vec4 in_Colour;
varying vec4 v_vColour;
uniform mat4 zn_Matrices[5];
void main() {
    gl_Position = zn_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
}
)";
inline const char* const kTexturedVertexShader = R"(#version 100
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform mat4 zn_Matrices[5];
void main() {
    gl_Position = zn_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
)";
inline const char* const kPlainFragmentShader = R"(#version 100
precision mediump float;
varying vec4 v_vColour;
void main() { gl_FragColor = v_vColour; }
)";

}  // namespace testsupport
