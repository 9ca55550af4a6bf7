// The collector's reply to a form that went out whole: its status and, from the first
// bytes of its body, the id it gave the crash. The whole reply, headers and body, has one
// bound, the collector's timeout.
#pragma once

#include "UploadRequest.h"

// Sets the request's result: sent with the id, refused with the status, or how the wait
// for the reply ended.
void ReceiveReply(Request* pRequest);
