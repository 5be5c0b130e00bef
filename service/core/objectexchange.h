// The exchange step every host-object operation shares: build, send, the reply's code.
#pragma once

#include "hostobject.h"
#include "hostsession.h"

template <class Reply>
CLIENT_RETURN_CODE HostObject::exchange(PiBsRequest& request, Reply* reply) {
  if (unsigned m = request.makeSendable()) return static_cast<CLIENT_RETURN_CODE>(m);
  if (CLIENT_RETURN_CODE r = session->sendRequest(&request, reply)) return r;
  return reply ? reply->rc : static_cast<CLIENT_RETURN_CODE>(CLIENT_OK);
}
