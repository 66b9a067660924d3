// The camera-definition template this library builds for the view-window module.
#pragma once

#include <cstdint>

#include "modules/viewwindow.h"

namespace velalink {

// Constructed with the module's defaults, its texts and blocks owned (memory
// manager); the destructor frees them.
class CameraTemplate {
public:
    CameraTemplate();
    ~CameraTemplate();
    CameraTemplate(const CameraTemplate&) = delete;
    CameraTemplate& operator=(const CameraTemplate&) = delete;

    // What a client's camera definition writes: title, GUID, view type and the two biases.
    void fill(const GUID& guid, uint32_t view_type, const char* title, const double xyz_bias[3],
              const double pbh_bias[3]);

    const CCreateCameraTemplate* get() const { return &record_; }

private:
    void set_text(int index, const char* text);
    CCreateCameraTemplate record_;
};

}  // namespace velalink
