// The records of every request and the table of session methods they are
// handed to. The request services fill the table (session_methods_set); a
// request whose method is absent is answered with exception 1.
#pragma once

#include "velalink/transport/unpack/record.hxx"

namespace velalink {

namespace records {
using namespace unpack;
#define VL_REQUEST(id, name, rule, ...) using name = Record<#name __VA_OPT__(, ) __VA_ARGS__>;
#define VL_VARIANT(id, name, trace_name, rule, ...) using name = Record<trace_name __VA_OPT__(, ) __VA_ARGS__>;
#define VL_SPECIAL(id, name, rule, ...) using name = Record<#name __VA_OPT__(, ) __VA_ARGS__>;
#include "velalink/transport/unpack/request_list.inc"
#undef VL_REQUEST
#undef VL_VARIANT
#undef VL_SPECIAL
}  // namespace records

// One method per request, called with the session and the record's fields in record order.
struct SessionMethods {
#define VL_REQUEST(id, name, rule, ...) records::name::Method name = nullptr;
#define VL_VARIANT(id, name, trace_name, rule, ...) records::name::Method name = nullptr;
#define VL_SPECIAL(id, name, rule, ...)
#include "velalink/transport/unpack/request_list.inc"
#undef VL_REQUEST
#undef VL_VARIANT
#undef VL_SPECIAL
};

// Installs the methods (copied); null empties the table.
void session_methods_set(const SessionMethods* methods);
const SessionMethods& session_methods();

}  // namespace velalink
