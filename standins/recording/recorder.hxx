// The recorder hears the application's commands on the message chain while the module is initialised.
#pragma once

namespace standin {

void recorder_listen(bool listen);

}  // namespace standin
