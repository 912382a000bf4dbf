// Debian's static libdbus-1 refers to these two libsystemd calls for a server started by socket
// activation; a client never gets there, and there is no static libsystemd to supply them. Linked
// only into released, static builds: each answers "no sockets passed".
extern "C" {

int sd_listen_fds(int /*unset_environment*/) { return 0; }

int sd_is_socket(int /*fd*/, int /*family*/, int /*type*/, int /*listening*/) { return 0; }
}
