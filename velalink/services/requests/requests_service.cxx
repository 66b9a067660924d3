#include "velalink/services/requests/requests_service.hxx"

#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/ground_info_request.hxx"
#include "velalink/services/requests/object_data_request.hxx"
#include "velalink/services/requests/object_search.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/services.hxx"
#include "velalink/services/sysevents/system_event_hooks.hxx"

namespace velalink {

void requests_service_fill(SessionMethods& methods) {
    SystemEventHooks hooks = system_event_hooks();  // other families' hooks stay
    hooks.block_arm = synchronous_block_arm;        // events sent with the block flag block their client
    system_event_hooks_set(&hooks);
    datum_walks_on_chains_install();
    methods.RequestSynchronousBlock = RequestSynchronousBlock;
    methods.SynchronousUnblock = SynchronousUnblock;
    methods.SetSynchronousTimeout = SetSynchronousTimeout;
    methods.RequestDataOnSimObject = RequestDataOnSimObject;
    methods.RequestDataOnSimObjectType = RequestDataOnSimObjectType;
    methods.SetDataOnSimObject = SetDataOnSimObject;
    methods.RequestGroundInfo = RequestGroundInfo;
    methods.RequestGroundInfoOnSimObject = RequestGroundInfoOnSimObject;
}

void requests_service_session_ended(int32_t client_number) { client_requests_end(client_number); }

namespace {
const ServiceRegistrar g_registrar({"requests", requests_service_fill, requests_service_session_ended});
}  // namespace

}  // namespace velalink
