// 4 x 4 transforms, column-major on column vectors (see modules/utility.h).
#include <cmath>

#include "modules/utility.h"

namespace {

// Element (row, column).
float& at(MATRIXF32& m, int row, int column) { return m.m[column * 4 + row]; }
float at(const MATRIXF32& m, int row, int column) { return m.m[column * 4 + row]; }

MATRIXF32 product(const MATRIXF32& a, const MATRIXF32& b) {
    MATRIXF32 r;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(at(a, row, k)) * at(b, k, column);
            at(r, row, column) = static_cast<float>(sum);
        }
    }
    return r;
}

}  // namespace

UTILITY_FUNCTION void UTILITY_CALL matrix_rotate(MATRIXF32* matrix, double pitch, double bank, double heading) {
    if (!matrix) return;
    const double sp = std::sin(pitch), cp = std::cos(pitch);
    const double sb = std::sin(bank), cb = std::cos(bank);
    const double sh = std::sin(heading), ch = std::cos(heading);
    // Columns 0, 1, 2: where the east, up and north axes of the body go.
    const double r[12] = {
        cb * ch + sb * sp * sh, sb * cp, -cb * sh + sb * sp * ch, 0.0,
        -sb * ch + cb * sp * sh, cb * cp, sb * sh + cb * sp * ch, 0.0,
        cp * sh, -sp, cp * ch, 0.0,
    };
    MATRIXF32 rotation = {};
    for (int i = 0; i < 12; ++i) rotation.m[i] = static_cast<float>(r[i]);
    rotation.m[15] = 1.0f;
    *matrix = product(*matrix, rotation);
}

UTILITY_FUNCTION void UTILITY_CALL matrix_product_4x4(MATRIXF32* result, const MATRIXF32* first,
                                                      const MATRIXF32* second) {
    if (!result || !first || !second) return;
    *result = product(*first, *second);
}

UTILITY_FUNCTION void UTILITY_CALL vector_transform_xyz64(XYZF64* result, const XYZF64* vector,
                                                          const MATRIXF32* matrix, int translate) {
    if (!result || !vector || !matrix) return;
    const double v[3] = {vector->x, vector->y, vector->z};
    double out[3];
    for (int row = 0; row < 3; ++row) {
        out[row] = translate ? at(*matrix, row, 3) : 0.0;
        for (int k = 0; k < 3; ++k) out[row] += at(*matrix, row, k) * v[k];
    }
    *result = XYZF64{out[0], out[1], out[2]};
}
