// View cameras, camera definitions and their instances.
#include <algorithm>
#include <cstring>

#include "standins/support/library_exports.hxx"
#include "standins/viewwindow/objects.hxx"
#include "standins/viewwindow/viewwindow_state.hxx"

namespace viewwindow {

namespace {
float clamp_fov(float degrees) { return std::min(179.0f, std::max(1.0f, degrees)); }
const char* shown(const char* text) { return text ? text : "null"; }
}  // namespace

void Camera::log(const std::string& call) const { call_log().add("camera(" + name_ + ")." + call); }

void Camera::GetAngles(float* pitch, float* bank, float* heading) {
    if (pitch) *pitch = angles_[0];
    if (bank) *bank = angles_[1];
    if (heading) *heading = angles_[2];
}

const float* Camera::GetOffset() { return offset_; }

const CGuid* Camera::GetDefinitionGuid() { return &definition_; }

void Camera::SetDefinition(const CGuid* definition) {
    if (!definition) return;
    definition_ = *definition;
    log("SetDefinition(" + guid_text(definition_) + ")");
}

void Camera::SetAngles(const float* pbh) {
    if (!pbh) return;
    std::copy(pbh, pbh + 3, angles_);
    log(standin::format("SetAngles(%g, %g, %g)", pbh[0], pbh[1], pbh[2]));
}

void Camera::SetOffset(const float* xyz) {
    if (!xyz) return;
    std::copy(xyz, xyz + 3, offset_);
    log(standin::format("SetOffset(%g, %g, %g)", xyz[0], xyz[1], xyz[2]));
}

void Camera::SmoothMove(float x, float y, float z, float pitch, float bank, float heading, float seconds) {
    offset_[0] = x, offset_[1] = y, offset_[2] = z;
    angles_[0] = pitch, angles_[1] = bank, angles_[2] = heading;
    log(standin::format("SmoothMove(%g, %g, %g, %g, %g, %g, %g)", x, y, z, pitch, bank, heading, seconds));
}

void Camera::Pan(const char* target) { log(standin::format("Pan(%s)", shown(target))); }

namespace {
size_t g_post_processes = 0;  // of every camera
}  // namespace

Camera::~Camera() { g_post_processes -= post_processes_.size(); }

size_t Camera::all_post_processes() { return g_post_processes; }

void Camera::AddPostProcess(const char* name) {
    const bool room = post_processes_.size() < kMaxPostProcessesPerCamera && g_post_processes < kMaxPostProcesses;
    bool held = name && post_processes_.count(name);
    if (name && !held && room) {
        post_processes_.insert(name);
        ++g_post_processes;
        held = true;
    }
    log(standin::format("AddPostProcess(%s)%s", shown(name), held || !name ? "" : " = refused"));
}

void Camera::RemovePostProcess(const char* name) {
    if (name) g_post_processes -= post_processes_.erase(name);
    log(standin::format("RemovePostProcess(%s)", shown(name)));
}

void Camera::ZoomIn() {
    fov_[0] = clamp_fov(fov_[0] / 2), fov_[1] = clamp_fov(fov_[1] / 2);
    log("ZoomIn()");
}

void Camera::ZoomOut() {
    fov_[0] = clamp_fov(fov_[0] * 2), fov_[1] = clamp_fov(fov_[1] * 2);
    log("ZoomOut()");
}

void Camera::SetHorizontalFov(float degrees) {
    fov_[0] = clamp_fov(degrees);
    log(standin::format("SetHorizontalFov(%g)", degrees));
}

void Camera::SetVerticalFov(float degrees) {
    fov_[1] = clamp_fov(degrees);
    log(standin::format("SetVerticalFov(%g)", degrees));
}

void Camera::SetFov(float horizontal, float vertical) {
    fov_[0] = clamp_fov(horizontal), fov_[1] = clamp_fov(vertical);
    log(standin::format("SetFov(%g, %g)", horizontal, vertical));
}

void Camera::GetFov(float* horizontal, float* vertical) {
    if (horizontal) *horizontal = fov_[0];
    if (vertical) *vertical = fov_[1];
}

BOOL Camera::AcceptsSeeThroughHits() { return see_through; }

// The menu is the library's (a menu of the menu system): the item goes in through simAppendMenu.
void Camera::AddContextMenuItems(HMENU menu) {
    using Append = void(__stdcall*)(AWIND*, HMENU, UINT, UINT_PTR, const char*);
    auto append = standin::library_function<Append>("simAppendMenu", 20);
    const BOOL added = menu && window && append;
    if (added) append(window, menu, MF_STRING, kResetViewCommand, "Reset view");
    log(standin::format("AddContextMenuItems() = %d", added ? 1 : 0));
}

BOOL Camera::ViewStateTest1() { return tests[0]; }
BOOL Camera::ViewStateTest2() { return tests[1]; }
BOOL Camera::ViewStateTest3() { return tests[2]; }

BOOL Camera::TakesWheel(WPARAM wparam) {
    log(standin::format("TakesWheel(0x%08lX) = %d", static_cast<unsigned long>(wparam), takes_wheel ? 1 : 0));
    return takes_wheel;
}

// A comparison such as lstrcmpiA is no strict order under every code page: the index takes the lowered text.
std::string DefinitionTable::folded(const std::string& name) {
    std::string lowered = name;
    if (!lowered.empty()) CharLowerBuffA(lowered.data(), static_cast<DWORD>(lowered.size()));
    return lowered;
}

bool DefinitionTable::GuidLess::operator()(const CGuid& a, const CGuid& b) const {
    return std::memcmp(&a, &b, sizeof(CGuid)) < 0;
}

void DefinitionTable::add(std::unique_ptr<Definition> definition) {
    Definition* made = definition.get();
    guids_.emplace(made->guid, made);
    if (!made->name.empty()) names_.emplace(folded(made->name), made);
    if (made->observer) observers_.emplace(made->observer, made);
    list_.push_back(std::move(definition));
}

void DefinitionTable::erase(const Definition* definition) {
    auto erase_from = [definition](auto& index, const auto& key) {
        auto found = index.find(key);
        if (found != index.end() && found->second == definition) index.erase(found);
    };
    erase_from(guids_, definition->guid);
    erase_from(names_, folded(definition->name));
    erase_from(observers_, definition->observer);
    std::erase_if(list_, [definition](const auto& d) { return d.get() == definition; });
}

Definition* DefinitionTable::by_guid(const CGuid& guid) const {
    auto found = guids_.find(guid);
    return found == guids_.end() ? nullptr : found->second;
}

Definition* DefinitionTable::by_name(const std::string& name) const {
    if (name.empty()) return nullptr;
    auto found = names_.find(folded(name));
    return found == names_.end() ? nullptr : found->second;
}

Definition* DefinitionTable::by_observer(DWORD observer) const {
    auto found = observer ? observers_.find(observer) : observers_.end();
    return found == observers_.end() ? nullptr : found->second;
}

Definition* find_definition(const CGuid& guid) { return state().definitions.by_guid(guid); }

Definition* find_definition(const std::string& name) { return state().definitions.by_name(name); }

std::string guid_text(const CGuid& guid) {
    const GUID& g = guid.id;
    return standin::format("{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
                           g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                           g.Data4[6], g.Data4[7]);
}

}  // namespace viewwindow

using namespace viewwindow;

VIEWWINDOW_FUNCTION CGuid VIEWWINDOW_CALL GetCameraGuidByName(const char* name) {
    Definition* definition = find_definition(std::string(name ? name : ""));
    return definition ? definition->guid : CGuid{};
}

VIEWWINDOW_FUNCTION CREATE_CAMERA_STATUS VIEWWINDOW_CALL
window_create_camera_definition(const CCreateCameraTemplate* definition, BOOL replace) {
    CREATE_CAMERA_STATUS status = CREATE_CAMERA_CREATED;
    CGuid guid = {};
    std::string name;
    if (!definition || IsEqualGUID(definition->guid, GUID_NULL)) {
        status = CREATE_CAMERA_BAD_TEMPLATE;
    } else {
        guid.id = definition->guid;
        const char* title = definition->texts[7];
        const char* view = definition->texts[1];
        name = title && *title ? title : (view ? view : "");
        if (find_definition(guid))
            status = CREATE_CAMERA_GUID_EXISTS;
        else if (find_definition(name))
            status = CREATE_CAMERA_NAME_EXISTS;
    }
    if (status == CREATE_CAMERA_CREATED) {
        auto made = std::make_unique<Definition>();
        made->guid = guid;
        made->name = name;
        made->view_name = definition->texts[1] ? definition->texts[1] : "";
        made->template_text = describe_template(*definition);
        state().definitions.add(std::move(made));
    }
    call_log().addf("window_create_camera_definition(%s, %s, %d) = %lu", guid_text(guid).c_str(), name.c_str(),
                    replace ? 1 : 0, static_cast<unsigned long>(status));
    return status;
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL window_delete_camera_definition(CGuid guid) {
    Definition* found = find_definition(guid);
    BOOL deleted = found && found->observer == 0;  // an observer's view stays
    if (deleted) state().definitions.erase(found);
    call_log().addf("window_delete_camera_definition(%s) = %d", guid_text(guid).c_str(), deleted ? 1 : 0);
    return deleted;
}

VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL window_add_camera_instance_by_id(CGuid guid, const char* name,
                                                                            DWORD object_id) {
    DWORD id = 0;
    if (Definition* definition = find_definition(guid)) {
        id = state().next_instance++;
        definition->instances[id] = {name ? name : "", object_id};
    }
    call_log().addf("window_add_camera_instance_by_id(%s, %s, %lu) = %lu", guid_text(guid).c_str(), shown(name),
                    static_cast<unsigned long>(object_id), static_cast<unsigned long>(id));
    return id;
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL window_delete_camera_instance(CGuid guid, DWORD instance) {
    Definition* definition = find_definition(guid);
    BOOL deleted = definition && definition->instances.erase(instance) == 1;
    call_log().addf("window_delete_camera_instance(%s, %lu) = %d", guid_text(guid).c_str(),
                    static_cast<unsigned long>(instance), deleted ? 1 : 0);
    return deleted;
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL SetCameraSensorModeByCameraID(CGuid guid, DWORD mode) {
    Definition* definition = find_definition(guid);
    if (definition) definition->sensor_mode = mode;
    call_log().addf("SetCameraSensorModeByCameraID(%s, %lu)%s", guid_text(guid).c_str(),
                    static_cast<unsigned long>(mode), definition ? "" : " unknown");
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL GetCameraSensorModeByCameraID(CGuid guid, DWORD* mode) {
    Definition* definition = find_definition(guid);
    if (!definition || !mode) return FALSE;
    *mode = definition->sensor_mode;
    return TRUE;
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL CameraSimulateUserAction(CGuid guid, CAMERA_COMMAND command) {
    call_log().addf("CameraSimulateUserAction(%s, %lu)%s", guid_text(guid).c_str(),
                    static_cast<unsigned long>(command), find_definition(guid) ? "" : " unknown");
}
