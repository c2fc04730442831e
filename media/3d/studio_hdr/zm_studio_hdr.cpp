// Writes the synthetic studio of Z3dEnvironment as an equirectangular Radiance
// HDR panorama (row 0 straight up), the lighting image built into the
// program. Usage: zm_studio_hdr <output.hdr>
#include "Z3dEnvironment.h"

#include <cmath>
#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zm_studio_hdr <output.hdr>\n");
        return 2;
    }
    const int width = 512, height = 256;
    const Z3dEnvironment studio; // no image: the synthetic studio
    std::vector<float> data(size_t(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        // The inverse of the viewer's lookup: row to polar angle, column to
        // azimuth, at pixel centres.
        const double theta = (row + 0.5) / height * M_PI;
        for (int column = 0; column < width; ++column) {
            const double phi = (column + 0.5) / width * 2.0 * M_PI - M_PI;
            const Z3dEnvironment::Vec3 d{
                float(std::sin(theta) * std::sin(phi)), float(std::cos(theta)), float(std::sin(theta) * std::cos(phi))};
            const Z3dEnvironment::Vec3 c = studio.radiance(d);
            float* out = &data[(size_t(row) * width + column) * 3];
            out[0] = c.x;
            out[1] = c.y;
            out[2] = c.z;
        }
    }
    if (!stbi_write_hdr(argv[1], width, height, 3, data.data())) {
        std::fprintf(stderr, "zm_studio_hdr: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
