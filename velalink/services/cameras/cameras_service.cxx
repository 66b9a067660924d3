#include "velalink/services/cameras/cameras_service.hxx"

#include "velalink/services/cameras/client_observers.hxx"
#include "velalink/services/cameras/client_views.hxx"
#include "velalink/services/services.hxx"

namespace velalink {

void cameras_fill(SessionMethods& methods) {
    camera_methods_fill(methods);
    observer_methods_fill(methods);
}

namespace {

// The client's views close before the definitions they may show are deleted: both leave a piece at a time.
void session_ended(int32_t client_number) {
    camera_post_processes_session_ended(client_number);
    client_views_leave(client_number, cameras_session_take(client_number));
    client_observers_session_ended(client_number);
}

const ServiceRegistrar g_registrar({"cameras", cameras_fill, session_ended, client_views_leave_all,
                                    client_views_close_all});

}  // namespace

}  // namespace velalink
