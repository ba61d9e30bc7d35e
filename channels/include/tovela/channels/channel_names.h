// Names of the channels between the app-side packages and the native plug-in halves,
// the contract both sides build against; channels/CHANNELS.md describes what travels on
// them. Per-subscription event channels are chosen by the app side; they start with the
// plug-in's channel name followed by "/events/".
#ifndef TOVELA_CHANNELS_CHANNEL_NAMES_H_
#define TOVELA_CHANNELS_CHANNEL_NAMES_H_

namespace tovela::channels {

inline constexpr const char* kBackendCore = "tovela/backend_core";
inline constexpr const char* kAuthentication = "tovela/authentication";
inline constexpr const char* kDocumentDatabase = "tovela/document_database";
inline constexpr const char* kFileStorage = "tovela/file_storage";
inline constexpr const char* kLinkLauncher = "tovela/link_launcher";

}  // namespace tovela::channels

#endif  // TOVELA_CHANNELS_CHANNEL_NAMES_H_
