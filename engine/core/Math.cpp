/*
 * Builds 3x3 rotation matrices from Euler angles and multiplies them with matrices and column
 * vectors. The axis helpers take radians and overwrite four entries of a matrix that starts as the
 * identity.
 */
#include "engine/core/Math.h"

namespace engine {

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;

Mat3 rotX(float a) {
    Mat3 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[1][1] = c;
    r.m[1][2] = -s;
    r.m[2][1] = s;
    r.m[2][2] = c;
    return r;
}
Mat3 rotY(float a) {
    Mat3 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][2] = s;
    r.m[2][0] = -s;
    r.m[2][2] = c;
    return r;
}
Mat3 rotZ(float a) {
    Mat3 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][1] = -s;
    r.m[1][0] = s;
    r.m[1][1] = c;
    return r;
}
}  // namespace

// The rightmost factor acts on a vector first. For angles (90, 0, 90), the vector (1, 0, 0)
// becomes (0, 1, 0) under Z, then (0, 0, 1) under X.
Mat3 Mat3::fromEuler(const Vec3& deg) { return rotY(deg.y * kDeg) * rotX(deg.x * kDeg) * rotZ(deg.z * kDeg); }

Mat3 Mat3::operator*(const Mat3& o) const {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += m[i][k] * o.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Vec3 Mat3::operator*(const Vec3& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// For a pure rotation this is also the inverse.
Mat3 Mat3::transposed() const {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
    return r;
}

}  // namespace engine
