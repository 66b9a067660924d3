#include "velalink/services/cameras/cameras_service.hxx"

#include "velalink/services/services.hxx"

namespace velalink {

void cameras_fill(SessionMethods& methods) {
    camera_methods_fill(methods);
    observer_methods_fill(methods);
}

namespace {
const ServiceRegistrar g_registrar({"cameras", cameras_fill, cameras_session_ended});
}

}  // namespace velalink
