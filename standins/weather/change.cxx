// A change of the weather over time (Weather_UpdateObsvTarget's seconds): the
// observation goes from what it reported when the change began to the target
// linearly over the simulation frames of those seconds (30 a second), so it
// stands while the simulation is paused. Between, its METAR is the target's
// with its first wind group, visibility, temperature and pressure at the
// values between, rounded as those groups write them (the dew point moves with
// the temperature); a group the target leaves out, and every other group, is
// the target's from the start. The wind turns the shorter way round.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "standins/weather/observations.hxx"

namespace {

constexpr unsigned long long kFramesPerSecond = 30;
constexpr double kMillibarsPerInch = 33.86388666666671, kKnotsPerMetreSecond = 3600.0 / 1852.0,
                 kMetresPerStatuteMile = 1609.344;

bool digits(const std::string& text, size_t from, size_t count) {
    if (text.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

double between(double from, double to, double fraction) { return from + (to - from) * fraction; }

// The direction from one to the other the shorter way round, 1 to 360 degrees as a wind group writes it.
int direction_between(double from, double to, double fraction) {
    double turn = std::fmod(to - from, 360.0);
    if (turn > 180.0) turn -= 360.0;
    if (turn < -180.0) turn += 360.0;
    const long rounded = std::lround(std::fmod(from + turn * fraction + 720.0, 360.0));
    return rounded == 0 ? 360 : static_cast<int>(rounded);
}

std::string with_number(const char* format, long value) {
    char text[24];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "TT" or "MTT" at the start of the text, and its length; false for none.
bool temperature_at(const std::string& text, size_t at, long* celsius, size_t* length) {
    const bool minus = at < text.size() && text[at] == 'M';
    if (!digits(text, at + (minus ? 1 : 0), 2)) return false;
    *celsius = (minus ? -1 : 1) * std::atol(text.substr(at + (minus ? 1 : 0), 2).c_str());
    *length = minus ? 3 : 2;
    return true;
}

std::string temperature_text(long celsius) {
    if (celsius > 99) celsius = 99;
    if (celsius < -99) celsius = -99;
    return with_number(celsius < 0 ? "M%02ld" : "%02ld", celsius < 0 ? -celsius : celsius);
}

// The group at the weather between; the same group when it is none of those it writes.
std::string group_between(const std::string& group, const STANDIN_AMBIENT& at, double fraction, bool* wind,
                          bool* visibility, bool* temperature, bool* pressure) {
    const bool kt = group.size() > 5 && group.compare(group.size() - 2, 2, "KT") == 0;
    const bool mps = group.size() > 6 && group.compare(group.size() - 3, 3, "MPS") == 0;
    const bool variable = group.compare(0, 3, "VRB") == 0;
    if (!*wind && (kt || mps) && (variable || digits(group, 0, 3)) && digits(group, 3, 2)) {
        *wind = true;
        size_t speed_end = 3;
        while (speed_end < group.size() && group[speed_end] >= '0' && group[speed_end] <= '9') ++speed_end;
        const long speed = std::lround(mps ? at.wind_knots / kKnotsPerMetreSecond : at.wind_knots);
        const std::string direction = variable ? "VRB" : with_number("%03ld", std::lround(at.wind_direction_degrees));
        return direction + with_number("%02ld", speed < 0 ? 0 : speed > 999 ? 999 : speed) + group.substr(speed_end);
    }
    if (!*visibility && (group == "CAVOK" || (group.size() == 4 && digits(group, 0, 4)))) {
        *visibility = true;
        if (group == "CAVOK" && fraction >= 1.0) return group;
        const long metres = std::lround(at.visibility_metres);
        return with_number("%04ld", metres < 0 ? 0 : metres > 9999 ? 9999 : metres);
    }
    if (!*visibility && group.size() > 2 && group.compare(group.size() - 2, 2, "SM") == 0 &&
        digits(group, 0, group.size() - 2)) {
        *visibility = true;
        return with_number("%ldSM", std::lround(at.visibility_metres / kMetresPerStatuteMile));
    }
    long target = 0, dew = 0;
    size_t length = 0, dew_length = 0;
    const size_t slash = group.find('/');
    if (!*temperature && temperature_at(group, 0, &target, &length) && slash == length &&
        temperature_at(group, slash + 1, &dew, &dew_length)) {
        *temperature = true;
        const long celsius = std::lround(at.temperature_celsius);
        return temperature_text(celsius) + "/" + temperature_text(dew + celsius - target) +
               group.substr(slash + 1 + dew_length);
    }
    if (!*pressure && group.size() == 5 && (group[0] == 'Q' || group[0] == 'A') && digits(group, 1, 4)) {
        *pressure = true;
        const double value = group[0] == 'Q' ? at.sea_level_millibars : at.sea_level_millibars / kMillibarsPerInch * 100;
        const long rounded = std::lround(value);
        return group.substr(0, 1) + with_number("%04ld", rounded < 0 ? 0 : rounded > 9999 ? 9999 : rounded);
    }
    return group;
}

// The target METAR with its groups at the fraction of the way from the weather the change began with.
std::string metar_between(const STANDIN_AMBIENT& from, const std::string& target, double fraction) {
    const STANDIN_AMBIENT to = standin::weather::ambient_of_metar(target);
    const STANDIN_AMBIENT at{static_cast<double>(
                                 direction_between(from.wind_direction_degrees, to.wind_direction_degrees, fraction)),
                             between(from.wind_knots, to.wind_knots, fraction),
                             between(from.visibility_metres, to.visibility_metres, fraction),
                             between(from.temperature_celsius, to.temperature_celsius, fraction),
                             between(from.sea_level_millibars, to.sea_level_millibars, fraction)};
    std::istringstream groups(target);
    std::string group, metar;
    bool wind = false, visibility = false, temperature = false, pressure = false;
    for (bool station = true; groups >> group; station = false)
        metar += station ? group : " " + group_between(group, at, fraction, &wind, &visibility, &temperature, &pressure);
    return metar;
}

void step(WEATHER_OBSERVATION& o) {
    if (o.change_frames == 0) return;
    if (++o.changed_frames >= o.change_frames) {
        o.metar = o.target;
        o.target.clear();
        o.change_frames = o.changed_frames = 0;
        return;
    }
    o.metar = metar_between(o.from, o.target, static_cast<double>(o.changed_frames) / o.change_frames);
}

}  // namespace

namespace standin::weather {

void begin_change(WEATHER_OBSERVATION& observation, const std::string& target, unsigned long seconds) {
    observation.change_frames = observation.changed_frames = 0;
    observation.target.clear();
    if (seconds == 0) {
        observation.metar = target;
        return;
    }
    observation.from = ambient_of_metar(observation.metar);
    observation.target = target;
    observation.change_frames = seconds * kFramesPerSecond;
    observation.metar = metar_between(observation.from, target, 0.0);
}

void step_changes() { for_each_observation(step); }

}  // namespace standin::weather
