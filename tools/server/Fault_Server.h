// Fault_Server: an httplib server whose handlers can drop their connection without an answer.
#pragma once

#include <httplib.h>

class Fault_Server : public httplib::Server {
 public:
  // Called from a handler: nothing of this request's answer is sent and the connection is
  // closed, as a server that dies mid-request would do.
  static void Drop_Connection();
  // Widens the queue of connections waiting to be accepted (httplib listens with five).
  bool Set_Backlog(int connections);

 private:
  bool process_and_close_socket(socket_t sock) override;
};
