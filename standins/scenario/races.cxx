// Stand-in for the scenario module's races: the current scenario's metadata
// with its mission GUID, and the structured scenario system's racer records,
// as scripted. References handed out are counted.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standins/log/module_log.hxx"
#include "standins/scenario/control.h"
#include "standins/support/query_answer.hxx"

namespace {

int g_references = 0;

class Metadata final : public ISimPropertySet {
public:
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        return standin::query_answer(this, iid == IID_IUnknown ? this : nullptr, out);
    }
    ULONG __stdcall AddRef() override { return static_cast<ULONG>(++g_references); }
    ULONG __stdcall Release() override { return static_cast<ULONG>(--g_references); }
    BOOL __stdcall FindGuid(REFGUID property, GUID* value) override {
        if (property != kMissionGuidProperty || !value) return FALSE;
        *value = mission;
        return TRUE;
    }
    GUID mission{};
};

class Racer final : public IRacerRecord, public IRaceResult {
public:
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        void* found = nullptr;
        if (iid == IID_IUnknown) found = static_cast<IRacerRecord*>(this);
        else if (iid == IID_RaceResult && with_result) found = static_cast<IRaceResult*>(this);
        return standin::query_answer(this, found, out);
    }
    ULONG __stdcall AddRef() override { return static_cast<ULONG>(++g_references); }
    ULONG __stdcall Release() override { return static_cast<ULONG>(--g_references); }
    const char* __stdcall Text1() override { return text1.c_str(); }
    const char* __stdcall Text2() override { return text2.c_str(); }
    double __stdcall TimeAtLap(DWORD lap) override { return lap < lap_times.size() ? lap_times[lap] : 0.0; }
    double __stdcall SecondTime() override { return second_time; }
    DWORD __stdcall LapCount() override { return static_cast<DWORD>(lap_times.size()); }
    BOOL __stdcall Flag() override { return flag; }

    std::string text1, text2;
    std::vector<double> lap_times;
    double second_time = 0;
    BOOL flag = FALSE;
    bool with_result = true;
};

class System final : public IStructuredScenarioSystem {
public:
    BOOL __stdcall FillRaceResultInfo(RaceResultInfo* info) override {
        if (!fills || !info) return FALSE;
        info->lap_count = lap_count;
        return TRUE;
    }
    IRacerRecord* __stdcall SinglePlayerRacer() override { return handed(kSingle); }
    IRacerRecord* __stdcall RacerOfPlayer(DWORD player_number) override { return handed(player_number); }

    static constexpr DWORD kSingle = 0xFFFFFFFF;
    bool fills = true;
    DWORD lap_count = 0;
    std::map<DWORD, std::unique_ptr<Racer>> racers;  // by player number; kSingle for the single player

private:
    IRacerRecord* handed(DWORD number) {
        auto it = racers.find(number);
        if (it == racers.end()) return nullptr;
        it->second->AddRef();
        return it->second.get();
    }
};

bool g_with_metadata = false;
Metadata g_metadata;
bool g_with_system = true;
System g_system;

}  // namespace

MODULE_FUNCTION HRESULT MODULE_CALL GetCurrentScenarioMetadata(ISimPropertySet** metadata) {
    if (!metadata) return E_POINTER;
    *metadata = nullptr;
    if (!g_with_metadata) return E_FAIL;
    g_metadata.AddRef();
    *metadata = &g_metadata;
    return S_OK;
}

MODULE_FUNCTION IStructuredScenarioSystem* MODULE_CALL Scenario_GetStructuredScenarioSystem(void) {
    return g_with_system ? &g_system : nullptr;
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_set_mission(const GUID* mission) {
    g_with_metadata = mission != nullptr;
    if (mission) g_metadata.mission = *mission;
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_set_race_info(BOOL with_system, BOOL fills, DWORD lap_count) {
    g_with_system = with_system != FALSE;
    g_system.fills = fills != FALSE;
    g_system.lap_count = lap_count;
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_set_racer(DWORD player_number, const char* text1, const char* text2,
                                                           DWORD laps, const double* lap_times, double second_time,
                                                           BOOL flag, BOOL with_result) {
    auto racer = std::make_unique<Racer>();
    racer->text1 = text1 ? text1 : "";
    racer->text2 = text2 ? text2 : "";
    for (DWORD i = 0; i < laps && lap_times; ++i) racer->lap_times.push_back(lap_times[i]);
    racer->second_time = second_time;
    racer->flag = flag;
    racer->with_result = with_result != FALSE;
    g_system.racers[player_number] = std::move(racer);
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_races_reset(void) {
    g_with_metadata = false;
    g_with_system = true;
    g_system.fills = true;
    g_system.lap_count = 0;
    g_system.racers.clear();
    g_references = 0;
}

MODULE_FUNCTION int MODULE_CALL standin_scenario_race_references(void) { return g_references; }
