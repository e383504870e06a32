/*
 * Makes the HTTP client through a factory looked up in the network module once per process; a
 * failed lookup is remembered too.
 */
#include "net/http_client.h"

#include "storage/plugin_module.h"

namespace corvalen {

std::unique_ptr<HttpClient> HttpClient::create()
{
    using Factory = HttpClient* (*)();
    static const auto factory = reinterpret_cast<Factory>(
        PluginModule::resolve(QStringLiteral("corvalen_network"), "corvalen_create_http_client"));
    return std::unique_ptr<HttpClient>(factory ? factory() : nullptr);
}

} // namespace corvalen
