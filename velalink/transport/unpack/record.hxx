// Request records described as field lists, and the unpacker made from one:
// check the string fields in record order, trace the request, call the
// session's method with the fields.
//
// A field's parameter position is its place in the list, from 1; every field,
// used or not, is listed so that positions match the client's call. Strings,
// records and data are handed over as pointers into the message, which lives
// only during the call: a method that keeps them copies them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <tuple>

#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/trace/trace.hxx"
#include "velalink/transport/unpack/bounded_string.hxx"

namespace velalink {

class ClientSession;  // the client's session, kept by the server

namespace unpack {

// A name given as a template argument.
template <size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

// A checked string field: its text and the bytes before its NUL.
struct StringArg {
    const char* text;
    uint32_t length;
};
// The variable data part: where it starts and how many bytes the message holds.
struct DataArg {
    const uint8_t* data;
    uint32_t length;
};
struct Vector3 {
    double x, y, z;
};

// One request's trace text, appended to the line the dispatcher began.
class TraceText {
public:
    explicit TraceText(const char* request_name) { add("%s:", request_name); }
    void item(const char* name, const char* format, ...) __attribute__((format(gnu_printf, 3, 4)));
    void add(const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
    void print() const { trace_print(0, TRACE_CONTINUE, "%s", text_); }
    const char* text() const { return text_; }

private:
    char text_[2048] = {};
    int used_ = 0;
    bool any_ = false;
};

template <typename T>
T read_at(const uint8_t* message, uint32_t offset) {
    T value;
    std::memcpy(&value, message + offset, sizeof value);
    return value;
}

// Field kinds. Each gives its argument type, its end offset in the record, its
// string check (true for non-strings), its value and its trace item.
template <uint32_t Offset, Name TraceName>
struct U32 {
    using Arg = uint32_t;
    static constexpr uint32_t end = Offset + 4;
    static bool check(const uint8_t*, uint32_t) { return true; }
    static Arg read(const uint8_t* m, uint32_t) { return read_at<uint32_t>(m, Offset); }
    static void trace(TraceText& t, Arg v) { t.item(TraceName.text, "%d", static_cast<int>(v)); }
};

template <uint32_t Offset, Name TraceName>
struct I32 {
    using Arg = int32_t;
    static constexpr uint32_t end = Offset + 4;
    static bool check(const uint8_t*, uint32_t) { return true; }
    static Arg read(const uint8_t* m, uint32_t) { return read_at<int32_t>(m, Offset); }
    static void trace(TraceText& t, Arg v) { t.item(TraceName.text, "%d", static_cast<int>(v)); }
};

template <uint32_t Offset, Name TraceName>
struct F32 {
    using Arg = float;
    static constexpr uint32_t end = Offset + 4;
    static bool check(const uint8_t*, uint32_t) { return true; }
    static Arg read(const uint8_t* m, uint32_t) { return read_at<float>(m, Offset); }
    static void trace(TraceText& t, Arg v) { t.item(TraceName.text, "%f", static_cast<double>(v)); }
};

template <uint32_t Offset, Name TraceName>
struct F64 {
    using Arg = double;
    static constexpr uint32_t end = Offset + 8;
    static bool check(const uint8_t*, uint32_t) { return true; }
    static Arg read(const uint8_t* m, uint32_t) { return read_at<double>(m, Offset); }
    static void trace(TraceText& t, Arg v) { t.item(TraceName.text, "%f", v); }
};

// Three 64-bit floats.
template <uint32_t Offset, Name TraceName>
struct Vec3 {
    using Arg = Vector3;
    static constexpr uint32_t end = Offset + 24;
    static bool check(const uint8_t*, uint32_t) { return true; }
    static Arg read(const uint8_t* m, uint32_t) { return read_at<Vector3>(m, Offset); }
    static void trace(TraceText& t, Arg v) { t.item(TraceName.text, "{%f, %f, %f}", v.x, v.y, v.z); }
};

// A GUID is never printed.
template <uint32_t Offset, Name TraceName>
struct Guid {
    using Arg = GUID;
    static constexpr uint32_t end = Offset + 16;
    static bool check(const uint8_t*, uint32_t) { return true; }
    static Arg read(const uint8_t* m, uint32_t) { return read_at<GUID>(m, Offset); }
    static void trace(TraceText& t, const Arg&) { t.item(TraceName.text, "[GUID NOT DISPLAYED]"); }
};

// A fixed-size string of Bound bytes that must hold its NUL.
template <uint32_t Offset, uint32_t Bound, Name TraceName>
struct Str {
    using Arg = StringArg;
    static constexpr uint32_t end = Offset + Bound;
    static bool check(const uint8_t* m, uint32_t) {
        uint32_t length;
        return SUCCEEDED(bounded_string_length(reinterpret_cast<const char*>(m + Offset), Bound, &length));
    }
    static Arg read(const uint8_t* m, uint32_t) {
        Arg a{reinterpret_cast<const char*>(m + Offset), 0};
        bounded_string_length(a.text, Bound, &a.length);
        return a;
    }
    static void trace(TraceText& t, Arg v) { t.item(TraceName.text, "\"%s\"", v.text); }
};

// A string filling the variable part: its NUL must lie inside the message.
template <uint32_t Offset, Name TraceName>
struct VarStr {
    using Arg = StringArg;
    static constexpr uint32_t end = Offset;
    static bool check(const uint8_t* m, uint32_t variable) {
        uint32_t length;
        return SUCCEEDED(bounded_string_length(reinterpret_cast<const char*>(m + Offset), variable, &length));
    }
    static Arg read(const uint8_t* m, uint32_t variable) {
        Arg a{reinterpret_cast<const char*>(m + Offset), 0};
        bounded_string_length(a.text, variable, &a.length);
        return a;
    }
    static void trace(TraceText& t, Arg v) { t.item(TraceName.text, "\"%s\"", v.text); }
};

// A record-valued field of Width bytes, laid out by the request's handler; traced by its first word.
template <uint32_t Offset, uint32_t Width, Name TraceName>
struct Rec {
    using Arg = const uint8_t*;
    static constexpr uint32_t end = Offset + Width;
    static bool check(const uint8_t*, uint32_t) { return true; }
    static Arg read(const uint8_t* m, uint32_t) { return m + Offset; }
    static void trace(TraceText& t, Arg v) { t.item(TraceName.text, "%d", read_at<int>(v, 0)); }
};

// The variable data part, traced by its address.
template <uint32_t Offset, Name TraceName>
struct Data {
    using Arg = DataArg;
    static constexpr uint32_t end = Offset;
    static bool check(const uint8_t*, uint32_t) { return true; }
    static Arg read(const uint8_t* m, uint32_t variable) { return {m + Offset, variable}; }
    static void trace(TraceText& t, Arg v) {
        t.item(TraceName.text, "%d", static_cast<int>(reinterpret_cast<uintptr_t>(v.data)));
    }
};

template <Name RequestName, typename... Fields>
struct Record {
    using Method = void (*)(ClientSession* session, typename Fields::Arg...);
    using Args = std::tuple<typename Fields::Arg...>;
    static constexpr const char* name = RequestName.text;
    static constexpr uint32_t end = [] {
        uint32_t e = 16;
        ((e = Fields::end > e ? Fields::end : e), ...);
        return e;
    }();

    // The position of the first field whose check fails, 0 when all pass.
    static uint32_t first_bad_field([[maybe_unused]] const uint8_t* m, [[maybe_unused]] uint32_t variable) {
        uint32_t position = 0, bad = 0;
        ((++position, bad = bad ? bad : (Fields::check(m, variable) ? 0 : position)), ...);
        return bad;
    }
    static Args read([[maybe_unused]] const uint8_t* m, [[maybe_unused]] uint32_t variable) {
        return Args{Fields::read(m, variable)...};
    }
    static void trace(const Args& args) {
        TraceText text(name);
        std::apply([&](const auto&... a) { (Fields::trace(text, a), ...); }, args);
        text.print();
    }
};

// The unpacker of record R: its string checks, its trace, then method (absent: the request is not supported).
template <typename R>
void unpack_record(int32_t connection_index, ClientSession* session, const uint8_t* message, uint32_t variable,
                   typename R::Method method) {
    if (const uint32_t bad = R::first_bad_field(message, variable)) {
        send_exception(connection_index, EXCEPTION_SIZE_MISMATCH, current_send_id(), bad);
        return;
    }
    const typename R::Args args = R::read(message, variable);
    if (trace_level <= TRACE_LEVEL_NORMAL) R::trace(args);
    if (!method) {
        send_exception(connection_index, EXCEPTION_ERROR, current_send_id(), kNoParameter);
        return;
    }
    std::apply([&](const auto&... a) { method(session, a...); }, args);
}

}  // namespace unpack
}  // namespace velalink
