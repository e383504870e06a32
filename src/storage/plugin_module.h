#pragma once

#include <QString>

namespace corvalen {

// The modules that wrap large libraries only some sessions need. They sit beside the executable, or in
// ../lib/corvalen from it once installed; a loaded module stays loaded until the process ends.
class PluginModule {
public:
    // The address of the module's symbol, or null when the module or the symbol cannot be found or
    // loaded. Safe from any thread.
    static void* resolve(const QString& module, const char* symbol);

    // The folders looked in, in order.
    static QStringList folders();
};

} // namespace corvalen
