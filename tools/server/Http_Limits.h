// Http_Limits: every limit and deadline of the server's connections, in one place; each is listed
// with what it gives the user in docs/reliability.md.
#pragma once

#include <cstddef>

namespace Http_Limits {

// The whole request head (request line and headers) must arrive within this many seconds of the
// connection opening or of the previous answer on it: a client that drips its head a byte at a
// time holds a connection's few bytes for this long, never a thread.
constexpr int Head_Seconds = 10;
// A request's body must arrive within this many seconds of its head.
constexpr int Body_Seconds = 30;
// An answer must be taken by the client within this many seconds of being ready.
constexpr int Send_Seconds = 60;
// A connection with nothing in flight (an idle kept-alive one, or one that stalls) is closed
// after this many seconds without a byte either way.
constexpr unsigned Idle_Seconds = 5;

// Connections held at once, in all and from one client address; those beyond are closed as
// they are accepted. The total is lowered to what the open-file limit allows.
constexpr unsigned Connections = 4096;
constexpr unsigned Connections_Per_Address = 128;
// Memory of one connection for its request head and buffers; a longer head gets 431.
constexpr std::size_t Connection_Memory = 32 * 1024;

// A request body, whatever its transfer encoding (a declared length, chunks); larger: 413.
constexpr std::size_t Body_Bytes = 1 << 20;
// The bodies of all requests being received at once; beyond it a body gets 503.
constexpr std::size_t All_Bodies_Bytes = 64u << 20;
// Ranges in one Range header; more, or ranges that do not make one span, get the whole answer.
constexpr std::size_t Ranges = 8;

// The queue of connections waiting to be accepted.
constexpr int Backlog = 1024;
// Threads that run requests: started as requests come, at most the --threads option (by default
// by processors); one stays, the others end after this many idle seconds.
constexpr int Worker_Idle_Seconds = 10;

}  // namespace Http_Limits
