#pragma once

namespace corvalen {

// The settings window's tabs, in their order.
enum class SettingsTab { pairing, saving, places };

} // namespace corvalen
