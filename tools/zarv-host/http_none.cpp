// A build without an HTTP library (the cross builds: no libcurl for their
// architecture): countries --update says so and downloads nothing.
#include "http.h"

namespace zarv_host::http {

bool available() { return false; }

response get(const request &) { throw failure("this build of zarv-host has no HTTP"); }

}  // namespace zarv_host::http
