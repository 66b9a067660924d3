#include <winsock2.h>  // before windows.h, as the transport's headers want

#include "velalink/services/scenario/flights.hxx"

#include <cstring>

#include "appframe/application.h"
#include "appframe/files.h"
#include "appframe/paths.h"
#include "modules/atc.h"
#include "modules/globaldata.h"
#include "modules/recording.h"
#include "modules/scenario.h"
#include "velalink/services/objects/objects.hxx"
#include "velalink/services/scenario/saving_session.hxx"
#include "velalink/services/scenario/scenario_replies.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink::scenario {

namespace {

constexpr FILETYPE kTypeFlight = 39;      // ".flt"
constexpr FILETYPE kTypeSavedGame = 66;   // ".qvsave"
constexpr FILETYPE kTypeFlightXml = 71;   // ".fxml"
constexpr FILETYPE kTypeRecording = 50;   // ".qvr"
constexpr DWORD kStartRecorderCommand = 0x10744;
constexpr uint32_t kRecordingInfoSize = 1076, kBookmarkInfoSize = 548, kTextField = 260;
constexpr double kSecondsPerTick = 0.00390625;  // recording times are in 1/256 seconds
// {FDD39AD0-238F-46AF-ADB4-6C85480369C7}
const GUID kDocumentsFolder = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};

void refuse(ClientSession* session, uint32_t code, uint32_t index) {
    send_exception(session->connection_index(), code, current_send_id(), index);
}

// A client's file name split and joined again without its extension; the type travels apart.
struct PreparedName {
    bool joined = false;
    FILETYPE type = 0;
    char path[MAX_PATH] = {};
};

PreparedName prepare(const char* name) {
    PreparedName prepared;
    char drive[256] = {}, folder[256] = {}, base[256] = {};
    if (file_path_split(name, drive, sizeof drive, folder, sizeof folder, base, sizeof base, &prepared.type) != 0)
        return prepared;
    prepared.joined = file_path_make_n(prepared.path, drive, folder, base, sizeof prepared.path) == 0;
    return prepared;
}

// The joined name under the Documents folder.
bool in_documents(const PreparedName& prepared, FILETYPE type, FILEDATA* file) {
    std::memset(file, 0, sizeof *file);
    file->type = type;
    return file_shell_path_make(kDocumentsFolder, 0, file->path, sizeof file->path, nullptr, prepared.path) == 0;
}

bool recorder_busy() {
    HWND main_window = nullptr;
    application_data_get(&main_window, nullptr);
    if (!IsWindowEnabled(main_window)) return true;
    IGlobalVars* vars = GetGlobalVars();
    return (vars && vars->IsBusy() != 0) || main_is_loading() != 0;
}

// A recording name: no extension or ".qvr", joined, and the file there.
bool recording_found(const PreparedName& prepared) {
    return (prepared.type == 0 || prepared.type == kTypeRecording) && prepared.joined &&
           file_exist(prepared.path, kTypeRecording) == 0;
}

bool savable(const PreparedName& prepared) {
    return prepared.type == 0 || prepared.type == kTypeFlight || prepared.type == kTypeFlightXml;
}

void save_by_description(ClientSession* session, StringArg name, const char* description, uint32_t flags) {
    const PreparedName prepared = prepare(name.text);
    if (name.length == 0 || !savable(prepared)) return refuse(session, EXCEPTION_OUT_OF_RANGE, 1);
    const SavingSession saving(session->client_number());
    if (scenario_save(prepared.path, description, kTypeFlightXml, flags & 1, kDocumentsFolder, nullptr, 0) != 0)
        refuse(session, EXCEPTION_OUT_OF_RANGE, 1);
}

// Steps 1 to 4 of both information requests: the file's information, or false after the exception.
bool read_recording(ClientSession* session, StringArg name, PreparedName& prepared, RecordingFileInfo& info) {
    RecordFileInterface* files = GetRecordFileInterface();
    if (!files) {
        refuse(session, EXCEPTION_ERROR, kNoParameter);
        return false;
    }
    prepared = prepare(name.text);
    if (!recording_found(prepared)) {
        refuse(session, EXCEPTION_OUT_OF_RANGE, 2);
        return false;
    }
    std::memset(&info, 0, sizeof info);
    info.start_time = info.end_time = -1;
    if (files->Read(prepared.path, &info, -1) < 0) {
        refuse(session, EXCEPTION_ERROR, kNoParameter);
        return false;
    }
    return true;
}

}  // namespace

void FlightLoad(ClientSession* session, StringArg name) {
    if (name.length == 0) return refuse(session, EXCEPTION_OUT_OF_RANGE, 1);
    const PreparedName prepared = prepare(name.text);
    if (prepared.type != 0 && prepared.type != kTypeFlight && prepared.type != kTypeSavedGame &&
        prepared.type != kTypeFlightXml)
        return refuse(session, EXCEPTION_OUT_OF_RANGE, 1);
    const bool flight = prepared.type == kTypeFlight || prepared.type == kTypeSavedGame;
    FILEDATA file;
    if (!in_documents(prepared, flight ? kTypeFlight : kTypeFlightXml, &file) || scenario_load(&file, 0, 0, 1, TRUE) != 0)
        refuse(session, EXCEPTION_OUT_OF_RANGE, 1);
}

void FlightPlanLoad(ClientSession* session, StringArg name) {
    if (name.length == 0) return set_active_flight_plan(nullptr);
    IATCFlightPlan* plan = load_atc_flight_plan(name.text, name.length);
    if (!plan) return refuse(session, EXCEPTION_FLIGHT_PLAN_NOT_LOADED, 1);
    set_active_flight_plan(plan);
    plan->Release();
}

void FlightSaveProto2(ClientSession* session, StringArg name, StringArg description, uint32_t flags) {
    FlightSaveProto3(session, name, description, flags);
}

void FlightSaveProto3(ClientSession* session, StringArg name, StringArg description, uint32_t flags) {
    save_by_description(session, name, description.text, flags);
}

void FlightSave(ClientSession* session, StringArg name, StringArg title, StringArg description, uint32_t flags) {
    if (title.length == 0) return save_by_description(session, name, description.text, flags);
    const PreparedName prepared = prepare(name.text);
    if (name.length == 0 || !savable(prepared)) return refuse(session, EXCEPTION_OUT_OF_RANGE, 1);
    FILEDATA file;
    const SavingSession saving(session->client_number());
    if (!in_documents(prepared, kTypeFlightXml, &file) ||
        scenario_save_by_name(&file, 0, title.text, description.text, flags & 1, nullptr, 0) != 0)
        refuse(session, EXCEPTION_OUT_OF_RANGE, 1);
}

void PlaybackRecording(ClientSession* session, StringArg name, int32_t bookmark_index, double end_seconds) {
    if (name.length == 0 || recorder_busy()) return refuse(session, EXCEPTION_OUT_OF_RANGE, 1);
    const PreparedName prepared = prepare(name.text);
    if (!recording_found(prepared) || demo_is_playing() || demo_is_recording())
        return refuse(session, EXCEPTION_OUT_OF_RANGE, 1);
    RecordFileSettings settings{};
    settings.value_0 = settings.value_4 = -1;
    const BYTE flags_32[4] = {1, 1, 1, 0}, flags_36[4] = {1, 1, 0, 1};
    std::memcpy(settings.flags_32, flags_32, 4);
    std::memcpy(settings.flags_36, flags_36, 4);
    settings.flag_40 = 1;
    settings.start_time = -1;
    // A bookmark that cannot be found is no error: playback starts at the beginning.
    RecordFileInterface* files = GetRecordFileInterface();
    RecordingFileInfo info{};
    info.start_time = info.end_time = -1;
    if (bookmark_index > 0 && files && files->Read(prepared.path, &info, -1) >= 0 && info.bookmarks &&
        static_cast<uint32_t>(bookmark_index - 1) < info.bookmark_count) {
        settings.start_time = info.bookmarks[bookmark_index - 1].time;
        settings.start_at_time = 1;
    }
    settings.end_time = end_seconds;
    demo_start_playback(prepared.path, &settings);
}

void StartRecorder(ClientSession* session) {
    if (recorder_busy() || demo_is_recording() || demo_is_playing())
        return refuse(session, EXCEPTION_ERROR, kNoParameter);
    application_event(kStartRecorderCommand, 0, nullptr);
}

void StopRecorderAndSaveRecording(ClientSession* session, StringArg title, StringArg description,
                                  uint32_t prompt_user) {
    if (recorder_busy() || !demo_is_recording()) return refuse(session, EXCEPTION_ERROR, kNoParameter);
    if (prompt_user) return recording_stop_request();
    if (title.length == 0) return refuse(session, EXCEPTION_OUT_OF_RANGE, 1);
    const SavingSession saving(session->client_number());
    demo_save_recording(title.text, description.text, TRUE);
}

void RequestRecordingInfo(ClientSession* session, uint32_t request_id, StringArg name) {
    if (!GetRecordFileInterface()) return refuse(session, EXCEPTION_ERROR, kNoParameter);
    ReplyBlock reply(kRecordingInfoSize, REPLY_RECORDING_INFO);
    if (!reply) return;
    reply.put(12, request_id);
    PreparedName prepared;
    RecordingFileInfo info;
    if (!read_recording(session, name, prepared, info)) return;
    reply.put(16, static_cast<double>(info.start_time) * kSecondsPerTick);
    reply.put(24, static_cast<double>(info.end_time) * kSecondsPerTick);
    reply.put(32, static_cast<uint32_t>(info.bookmark_count));
    reply.text(36, kTextField, info.first_text);
    reply.text(296, kTextField, info.second_text);
    reply.text(556, kTextField, info.third_text);
    reply.text(816, kTextField, prepared.path);
    reply.send(session->connection_index());
}

void RequestBookmarkInfo(ClientSession* session, uint32_t request_id, StringArg name, uint32_t bookmark_index) {
    if (!GetRecordFileInterface()) return refuse(session, EXCEPTION_ERROR, kNoParameter);
    ReplyBlock reply(kBookmarkInfoSize, REPLY_BOOKMARK_INFO);
    if (!reply) return;
    reply.put(12, request_id);
    PreparedName prepared;
    RecordingFileInfo info;
    if (!read_recording(session, name, prepared, info)) return;
    if (bookmark_index == 0 || bookmark_index - 1 >= info.bookmark_count || !info.bookmarks)
        return refuse(session, EXCEPTION_OUT_OF_RANGE, 3);
    const RecordingBookmark& mark = info.bookmarks[bookmark_index - 1];
    reply.put(16, static_cast<double>(mark.time) * kSecondsPerTick);
    reply.put(24, bookmark_index);
    reply.text(28, kTextField, mark.name);
    reply.text(288, kTextField, prepared.path);
    reply.send(session->connection_index());
}

void flights_fill(SessionMethods& methods) {
    methods.FlightLoad = FlightLoad;
    methods.FlightPlanLoad = FlightPlanLoad;
    methods.FlightSaveProto2 = FlightSaveProto2;
    methods.FlightSaveProto3 = FlightSaveProto3;
    methods.FlightSave = FlightSave;
    methods.PlaybackRecording = PlaybackRecording;
    methods.StartRecorder = StartRecorder;
    methods.StopRecorderAndSaveRecording = StopRecorderAndSaveRecording;
    methods.RequestRecordingInfo = RequestRecordingInfo;
    methods.RequestBookmarkInfo = RequestBookmarkInfo;
}

}  // namespace velalink::scenario
