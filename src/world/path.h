// Paths: control points with speed factors, the followed polyline (straight or smoothed), position
// lookup along it, the process-wide path table and the PATH chunk; and instances following paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameDataView;
struct GameDataChunk;
struct CInstance;

struct PathPoint {
    float x = 0, y = 0, speed = 0;
};
struct PathComputedPoint {
    float x = 0, y = 0, speed = 0, length = 0;
};

class CPath {
public:
    int32_t AddPoint(float x, float y, float speed);
    void InsertPoint(int32_t index, float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    void Clear();
    void CopyFrom(const CPath& other);
    void Append(const CPath& other);
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);
    void Shift(float dx, float dy);
    void Rotate(float angle);
    void Scale(float xs, float ys);
    void Mirror();
    void Flip();
    void Reverse();
    void GetCenter(float* cx, float* cy) const;
    PathPoint GetPosition(float t) const;
    float GetLength() const { return m_length; }
    int32_t Kind() const { return m_kind; }
    bool Closed() const { return m_closed; }
    int32_t Precision() const { return m_precision; }
    int32_t PointCount() const { return static_cast<int32_t>(m_points.size()); }
    PathPoint Point(int32_t index) const;  // (0, 0, speed 1) outside the range
    const std::vector<PathComputedPoint>& Computed() const { return m_computed; }
    // A line strip along the path in the draw colour, one vertex every 4 pixels of length: the
    // start at (x, y), or the path where it lies plus (x, y) when absolute.
    void Draw(float x, float y, bool absolute) const;

private:
    void Recompute();
    void ComputeSmooth();
    void Subdivide(int32_t depth, PathPoint a, PathPoint b, PathPoint c);
    void AddComputed(const PathPoint& p) { m_computed.push_back({p.x, p.y, p.speed, 0}); }

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = 0;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0;
};

// ---- Path table ------------------------------------------------------------------------------------

int32_t Path_Create();
CPath* Path_Get(int32_t index);
bool Path_Exists(int32_t index);
const char* Path_GetName(int32_t index);
int32_t Path_FindByName(const char* name);
bool Path_Assign(int32_t destination, int32_t source);
int32_t Path_Duplicate(int32_t index);
bool Path_Delete(int32_t index);
void Path_FreeAll();
int32_t Path_Count();
int32_t Path_CountLive();  // the slots that hold a path
// The PATH chunk; every offset and point list is checked against the file.
bool Path_Load(GameDataView& file, const GameDataChunk& chunk);

// ---- Following paths ----------------------------------------------------------------------------------

void Instance_StartPath(CInstance* instance, int32_t path, float speed, float scale, float orientation,
                        bool relative, int32_t endAction);
// One step along the path; true when an end was reached while the path speed is not 0.
bool Instance_AdvancePath(CInstance* instance);

// path_start and path_end (game group).
void Path_RegisterMotion();
// The other path built-ins (resource group).
void Path_Register();
