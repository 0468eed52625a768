// The names a request may call the server by. A page of another site reaches a server
// on this machine in two ways: it points a name of its own at this machine's address
// (DNS rebinding; the browser then sends that name as Host and treats the server as the
// page's own site), or it opens the WebSocket or posts a command from its own origin
// (the browser sends that Origin). So Host must be one of the server's names, and a
// request that acts or reads the live frames must come with no Origin (not a browser)
// or one that names the same host and port as its Host.
//
// The server's names: the address it is bound to, localhost, [::1] and the settings'
// hosts; a server on every interface (0.0.0.0, ::) takes this machine's own addresses in
// place of the bound one. Host's port is not compared, so a tunnel or a forwarded port
// (ssh -L 9000:localhost:8080) works.
#pragma once

#include "web/web_settings.h"

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace glowgrid {

class served_names {
public:
    // `machine_addresses` lists this machine's addresses, as page_address's does; it is
    // asked again (at most once a second) when a Host names an address the list lacks,
    // so an address the machine gets after the start (DHCP) is taken.
    explicit served_names(const web_settings& settings,
                          std::function<std::vector<std::string>()> machine_addresses);

    // 0 when a request with these Host and Origin values (empty when absent) may go on;
    // otherwise the status that refuses it, with `why`: 400 for a missing or malformed
    // Host, 421 for a name that is not the server's, 403 for an Origin of another site.
    // `guarded`: the request acts or reads the live frames, so its Origin is checked.
    int refusal(std::string_view host, std::string_view origin, bool guarded, std::string& why);

private:
    bool is_ours(std::string_view name);

    std::vector<std::string> names;                   // lower case, without a trailing dot
    std::vector<boost::asio::ip::address> addresses;  // fixed ones: bound, ::1, the hosts given as addresses
    bool every_interface = false;                     // bound to 0.0.0.0 or ::
    std::function<std::vector<std::string>()> list_machine;
    std::vector<boost::asio::ip::address> machine;    // this machine's, as last listed
    bool listed = false;                              // machine has been listed
    std::chrono::steady_clock::time_point listed_at;  // when it was last
};

} // namespace glowgrid
