#include <winsock2.h>
#include <windows.h>
#include <knownfolders.h>

#include <cstring>

#include "appframe/paths.h"
#include "velalink/transport/launcher/launcher.hxx"
#include "velalink/transport/launcher/list_document.hxx"
#include "velalink/transport/server/velalink_server.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

void (*g_start)(const EndpointConfig&) = nullptr;

void start_endpoint(const EndpointConfig& endpoint) { (g_start ? g_start : server_start)(endpoint); }

EndpointConfig default_endpoint(const char* protocol) {
    EndpointConfig endpoint;
    endpoint.Protocol = protocol;
    endpoint.Scope = "local";
    endpoint.Port = "0";
    endpoint.MaxClients = kDefaultMaxClients;
    endpoint.MaxRecvSize = kMinRecvSize;
    return endpoint;
}

// The pipes of the older product families and generations, after the default pipe;
// the last names the default pipe itself, whose instances it adds to.
const char* const kOlderPipeNames[5] = {
    "Kestrom Velatrix Classic\\VelaLink",
    "Kestrom Velatrix Classic Professional\\VelaLink",
    "Kestrom(R) Velatrix\x99\\VelaLink",
    "Kestrom Velatrix v2\\VelaLink",
    "Kestrom Velatrix v3\\VelaLink",
};

}  // namespace

void endpoint_start_set(void (*start)(const EndpointConfig&)) { g_start = start; }

void endpoint_defaults_start(int kind) {
    EndpointConfig endpoint = default_endpoint(kind == 0 ? "IPv4" : kind == 1 ? "IPv6" : "Pipe");
    start_endpoint(endpoint);
    if (kind != 2) return;
    for (const char* name : kOlderPipeNames) {
        endpoint.Port = name;
        start_endpoint(endpoint);
    }
}

void endpoint_list_start(const char* list_path) {
    bool want_pipe = true, want_ipv6 = true, want_ipv4 = true;
    char path[MAX_PATH] = {};
    if (list_path)
        lstrcpynA(path, list_path, MAX_PATH);
    else
        file_shell_path_make(FOLDERID_RoamingAppData, 0, path, MAX_PATH, nullptr, "VelaLink.xml");
    ListDocument document;
    // A missing or unusable list leaves the defaults alone.
    bool disabled = !path[0] || !document.Read(path);
    if (!disabled) document.Root().GetBool(kPropertyDisabled, &disabled);
    if (!disabled) {
        for (const PropertySet& entry : document.Root().Children(kEntryEndpoint)) {
            EndpointConfig endpoint = default_endpoint("Auto");
            bool entry_disabled = false, nagle_off = false;
            entry.GetBool(kPropertyDisabled, &entry_disabled);
            entry.GetText(kPropertyProtocol, &endpoint.Protocol);
            entry.GetText(kPropertyScope, &endpoint.Scope);
            entry.GetText(kPropertyAddress, &endpoint.Address);
            entry.GetText(kPropertyPort, &endpoint.Port);
            entry.GetULong(kPropertyMaxClients, &endpoint.MaxClients);
            entry.GetULong(kPropertyMaxRecvSize, &endpoint.MaxRecvSize);
            entry.GetBool(kPropertyDisableNagle, &nagle_off);
            entry.GetText(kPropertyAllowedPeers, &endpoint.AllowedPeers);
            endpoint.DisableNagle = nagle_off ? 1 : 0;
            if (endpoint.MaxClients > kMaxClientsLimit) endpoint.MaxClients = kMaxClientsLimit;
            if (endpoint.MaxRecvSize < kMinRecvSize) endpoint.MaxRecvSize = kMinRecvSize;
            if (endpoint.MaxRecvSize > kMaxRecvSize) endpoint.MaxRecvSize = kMaxRecvSize;
            // An entry in the place of a default replaces it, even a disabled one.
            if (endpoint.Scope == "local" && endpoint.Port == "0") {
                if (endpoint.Protocol == "Pipe") want_pipe = false;
                if (endpoint.Protocol == "IPv4") want_ipv4 = false;
                if (endpoint.Protocol == "IPv6") want_ipv6 = false;
            }
            if (!entry_disabled) start_endpoint(endpoint);
        }
    }
    if (want_pipe) endpoint_defaults_start(2);
    if (want_ipv6) endpoint_defaults_start(1);
    if (want_ipv4) endpoint_defaults_start(0);
    if (trace_level == TRACE_LEVEL_VERBOSE) trace_print(0, TRACE_CONTINUE, "\n\n");
}

}  // namespace velalink
