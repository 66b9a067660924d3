#include "velalink/services/cameras/camera_template.hxx"
#include "velalink/services/cameras/float_narrowing.hxx"

#include <cstring>

#include "appframe/memory.h"

namespace velalink {
namespace {

// The view types' names and flag bytes (offsets 84, 85, 90, 91, 92).
struct ViewType {
    const char* view_name;
    const char* second_name;
    BYTE flags[5];
    bool xyz_bias;
};
constexpr ViewType kViewTypes[] = {
    {"Cockpit", "Ordinal", {1, 0, 1, 0, 0}, true},
    {"VirtualCockpit", "Swivel", {1, 1, 0, 1, 1}, true},
    {"Center", "Swivel", {1, 1, 0, 0, 0}, true},
    {"Pilot", "Swivel", {1, 1, 0, 1, 1}, true},
    {"Tower", "Ordinal", {1, 1, 0, 1, 0}, true},
    {nullptr, nullptr, {1, 1, 0, 0, 1}, false},
    {nullptr, nullptr, {1, 1, 0, 0, 1}, false},
    {"Center", "Orthogonal", {0, 1, 0, 0, 0}, true},
    {"AIVirtualCockpit", "Swivel", {1, 1, 0, 1, 1}, true},
};
constexpr ViewType kOtherViewType = {nullptr, nullptr, {1, 1, 0, 0, 1}, false};
constexpr int kFlagOffsets[5] = {84, 85, 90, 91, 92};

float* float_block(const double values[3]) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, 3 * sizeof(float), &block, 0) != APPFRAME_OK || !block) return nullptr;
    auto* floats = static_cast<float*>(block);
    for (int i = 0; i < 3; ++i) floats[i] = narrowed_to_float(values[i]);
    return floats;
}

template <typename T>
void free_block(T*& pointer) {
    void* block = pointer;
    if (block) memory_free(&block);
    pointer = nullptr;
}

}  // namespace

CameraTemplate::CameraTemplate() {
    std::memset(&record_, 0, sizeof record_);
    const float values_48[8] = {1.0f, 0.0f, 1.0f, 10.0f, 30.0f, 5.0f, 0.25f, 5.0f};
    std::memcpy(record_.values_48, values_48, sizeof values_48);
    const BYTE flags_84[11] = {1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0};
    std::memcpy(record_.flags_84, flags_84, sizeof flags_84);
    record_.values_96[0] = 37.5f;
    record_.values_96[1] = 0.8f;
    record_.values_96[2] = 45.0f;
}

CameraTemplate::~CameraTemplate() {
    for (char*& text : record_.texts) free_block(text);
    free_block(record_.block_108);
    free_block(record_.xyz_bias);
    free_block(record_.pbh_bias);
    if (record_.object_120) record_.object_120->Release();
    record_.object_120 = nullptr;
    record_.list_head = nullptr;
    record_.list_count = 0;
}

void CameraTemplate::set_text(int index, const char* text) {
    free_block(record_.texts[index]);
    if (!text || !*text) return;  // only a text that is not empty is copied
    const DWORD size = static_cast<DWORD>(std::strlen(text) + 1);
    void* copy = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, size, &copy, 0) != APPFRAME_OK || !copy) return;
    std::memcpy(copy, text, size);
    record_.texts[index] = static_cast<char*>(copy);
}

void CameraTemplate::fill(const GUID& guid, uint32_t view_type, const char* title, const double xyz_bias[3],
                          const double pbh_bias[3]) {
    set_text(7, title);
    record_.guid = guid;
    set_text(0, "Custom");
    free_block(record_.pbh_bias);
    record_.pbh_bias = float_block(pbh_bias);
    set_text(4, "none");
    record_.flags_84[88 - 84] = 1;
    record_.flags_84[89 - 84] = 0;
    record_.flags_84[93 - 84] = 1;
    record_.values_48[0] = 1.0f;

    const ViewType& type = view_type < sizeof kViewTypes / sizeof kViewTypes[0] ? kViewTypes[view_type] : kOtherViewType;
    set_text(1, type.view_name);
    set_text(2, type.second_name);
    set_text(3, type.second_name);
    if (view_type == 2) set_text(5, "Container");
    for (int i = 0; i < 5; ++i) record_.flags_84[kFlagOffsets[i] - 84] = type.flags[i];
    if (type.xyz_bias) {
        free_block(record_.xyz_bias);
        record_.xyz_bias = float_block(xyz_bias);
    }
}

}  // namespace velalink
