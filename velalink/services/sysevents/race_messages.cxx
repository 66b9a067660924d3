#include <winsock2.h>  // before windows.h, as the transport's headers want
#include "velalink/services/sysevents/race_messages.hxx"

#include <cstring>

#include "appframe/memory.h"
#include "modules/propertyset.h"
#include "modules/scenario.h"
#include "velalink/services/scenario/scenario_access.hxx"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {
namespace {

constexpr uint32_t kTextField = 260;

using scenario::Held;

void put32(uint8_t* m, uint32_t offset, uint32_t value) { std::memcpy(m + offset, &value, 4); }
void put64(uint8_t* m, uint32_t offset, double value) { std::memcpy(m + offset, &value, 8); }
void put_text(uint8_t* m, uint32_t offset, const char* text) {
    if (text) std::memcpy(m + offset, text, strnlen(text, kTextField - 1));
}

uint8_t* race_message(SystemEventSink& sink, uint32_t reply_id) {
    uint8_t* m = system_event_message(kRaceMessageSize, reply_id);
    if (!m) return nullptr;
    put32(m, 12, 0xFFFFFFFF);
    put32(m, 16, sink.client_event_id);
    put32(m, 1108, sink.flags);
    return m;
}

void send_race_message(SystemEventSink& sink, uint8_t* m) {
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(sink.session->client->connection_index(), TRACE_SENT, "EventRaceEnd: %d",
                    static_cast<int>(sink.client_event_id));
    system_event_send(*sink.session, m, kRaceMessageSize, false);
}

bool in_session(IMultiplayerSession* multiplayer) { return multiplayer && multiplayer->IsSessionActive(); }

// What both fills share: the mission GUID, the race information, the racer's
// record with its texts and, in a multiplayer session, its name and the kind
// of the session. The race result is left in result.
bool fill_common(uint8_t* m, IMultiplayerSession* multiplayer, IMultiplayerRacer* racer, RaceResultInfo& info,
                 Held<IRaceResult>& result) {
    Held<ISimPropertySet> metadata;
    GUID mission{};
    if (GetCurrentScenarioMetadata(reinterpret_cast<ISimPropertySet**>(metadata.out())) < 0 || !metadata ||
        SimPropertySet_GetGUID(metadata.get(), kMissionGuidProperty, 0, 0, &mission) < 0)
        return false;
    IStructuredScenarioSystem* system = Scenario_GetStructuredScenarioSystem();
    std::memset(&info, 0, sizeof info);
    if (!system || !system->FillRaceResultInfo(&info)) return false;
    std::memcpy(m + 32, &mission, sizeof mission);
    Held<IRacerRecord> record;
    if (in_session(multiplayer)) {
        if (!racer) return false;
        record.reset(system->RacerOfPlayer(racer->GetPlayerNumber()));
        put_text(m, 48, racer->GetName());
        put_text(m, 308, multiplayer->GetSessionKind() == MULTIPLAYER_KIND_INTERNET ? "GAMESPY" : "LAN");
    } else {
        record.reset(system->SinglePlayerRacer());
    }
    if (!record) return false;
    put_text(m, 568, record->Text1());
    put_text(m, 828, record->Text2());
    return scenario::query(record.get(), IID_RaceResult, result);
}

void fill_result_end(uint8_t* m, IRaceResult* result) {
    put64(m, 1096, result->SecondTime());
    put32(m, 1104, result->Flag() ? 1 : 0);
}

}  // namespace

bool race_result_fill(uint8_t* m, IMultiplayerSession* multiplayer, uint32_t racer_number) {
    IMultiplayerRacer* racer = in_session(multiplayer) ? multiplayer->GetRacer(racer_number) : nullptr;
    RaceResultInfo info;
    Held<IRaceResult> result;
    if (!fill_common(m, multiplayer, racer, info, result)) return false;
    const uint32_t laps = result->LapCount();
    // A racer without a lap has no time at its last lap.
    const double time = laps > 0 ? result->TimeAtLap(laps - 1) : 0.0;
    if (time > 0) put64(m, 1088, time);
    fill_result_end(m, result.get());
    return true;
}

bool race_lap_fill(uint8_t* m, IMultiplayerSession* multiplayer, IMultiplayerRacer* racer) {
    RaceResultInfo info;
    Held<IRaceResult> result;
    if (!fill_common(m, multiplayer, racer, info, result)) return false;
    uint32_t lap = result->LapCount();
    if (info.lap_count >= 2 && lap > 0) --lap;
    const double time = lap == 0 ? result->TimeAtLap(0) : result->TimeAtLap(lap) - result->TimeAtLap(lap - 1);
    put32(m, 24, lap);
    put32(m, 28, in_session(multiplayer) ? multiplayer->GetRacerCount() : 1);
    put64(m, 1088, time);
    fill_result_end(m, result.get());
    return true;
}

void race_end_message(SystemEventSink& sink) {
    IMultiplayerSession* multiplayer = MultiplayerGet();
    if (!multiplayer) {
        if (uint8_t* m = race_message(sink, REPLY_RACE_END)) send_race_message(sink, m);
        return;
    }
    const uint32_t count = in_session(multiplayer) ? multiplayer->GetRacerCount() : 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* m = race_message(sink, REPLY_RACE_END);
        if (!m) return;
        put32(m, 24, i);
        put32(m, 28, count);
        race_result_fill(m, multiplayer, i);  // sent also when nothing was found
        send_race_message(sink, m);
    }
}

void race_lap_message(SystemEventSink& sink, const void* pointer) {
    IMultiplayerSession* multiplayer = MultiplayerGet();
    if (!multiplayer) return;
    IMultiplayerRacer* racer = nullptr;
    if (in_session(multiplayer) && pointer) {
        WORD player_id = 0;
        std::memcpy(&player_id, pointer, sizeof player_id);
        racer = multiplayer->GetFirstRacerOfPlayer(player_id);
    }
    uint8_t* m = race_message(sink, REPLY_RACE_LAP);
    if (!m) return;
    if (!race_lap_fill(m, multiplayer, racer)) {
        void* block = m;
        memory_free(&block);
        return;
    }
    send_race_message(sink, m);
}

}  // namespace velalink
