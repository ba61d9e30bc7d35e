// Sessions in the user's local application data, encrypted for the user by DPAPI.
#include <windows.h>
// windows.h first: the headers below need its types.
#include <dpapi.h>
#include <shlobj.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tovela/backend_kit/session_store.h"

namespace tovela::backend_kit {

namespace {

// Asks the shell for the user's local application data folder. The returned string is freed with
// CoTaskMemFree on both the failure and the success path.
std::filesystem::path defaultFolder() {
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path))) {
    CoTaskMemFree(path);
    throw std::runtime_error("no local application data folder for sessions");
  }
  std::filesystem::path folder(path);
  CoTaskMemFree(path);
  return folder / L"Tovela" / L"sessions";
}

// Binds the encrypted data to its project, so a file copied to another project's
// name does not decrypt.
DATA_BLOB entropyFor(const std::string& projectId) {
  // The blob points into projectId without copying, so it is valid only while that string lives
  // unchanged.
  DATA_BLOB blob;
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(projectId.data()));
  blob.cbData = static_cast<DWORD>(projectId.size());
  return blob;
}

class DpapiSessionStore : public SessionStore {
 public:
  explicit DpapiSessionStore(std::optional<std::filesystem::path> folder)
      : folder_(std::move(folder)) {}

  // Reads the whole sealed file and asks DPAPI to open it with the project id as entropy. A
  // missing file, a file sealed for another user and a file sealed under another project id all
  // give no session.
  std::optional<std::string> load(const std::string& projectId) override {
    std::ifstream file(pathFor(projectId), std::ios::binary);
    if (!file) return std::nullopt;
    std::string sealed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DATA_BLOB input{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
    DATA_BLOB entropy = entropyFor(projectId);
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &output)) {
      return std::nullopt;
    }
    std::string secret(reinterpret_cast<char*>(output.pbData), output.cbData);
    // The plaintext buffer is wiped before LocalFree releases it, leaving the returned string as
    // the only copy.
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return secret;
  }

  // Seals the secret first, so an encryption failure throws before any file is touched. The sealed
  // bytes then go through a .tmp file and a replacing move.
  void save(const std::string& projectId, const std::string& secret) override {
    DATA_BLOB input{static_cast<DWORD>(secret.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
    DATA_BLOB entropy = entropyFor(projectId);
    DATA_BLOB output{};
    // With UI forbidden, DPAPI fails rather than showing a prompt during a save.
    if (!CryptProtectData(&input, L"Tovela session", &entropy, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &output)) {
      throw std::runtime_error("cannot encrypt the session (error " +
                               std::to_string(GetLastError()) + ")");
    }
    const std::string sealed(reinterpret_cast<char*>(output.pbData), output.cbData);
    LocalFree(output.pbData);
    std::error_code error;
    std::filesystem::create_directories(folder(), error);
    if (error) throw std::runtime_error("cannot create the session folder: " + error.message());
    const std::filesystem::path target = pathFor(projectId);
    const std::filesystem::path temporary = target.wstring() + L".tmp";
    {
      std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
      file.write(sealed.data(), static_cast<std::streamsize>(sealed.size()));
      if (!file) throw std::runtime_error("cannot store the session");
    }
    // REPLACE_EXISTING lets the new file take the place of an earlier session. WRITE_THROUGH makes
    // the call return only once the move is on disk.
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      DeleteFileW(temporary.c_str());
      throw std::runtime_error("cannot store the session (error " + std::to_string(GetLastError()) +
                               ")");
    }
  }

  // Clearing a project that has no file is no error, because the result of DeleteFileW is ignored.
  void clear(const std::string& projectId) override { DeleteFileW(pathFor(projectId).c_str()); }

 private:
  // The default folder here already ends in the sessions subfolder.
  std::filesystem::path folder() const { return folder_ ? *folder_ : defaultFolder(); }
  std::filesystem::path pathFor(const std::string& projectId) const {
    return folder() / sessionFileName(projectId);
  }

  std::optional<std::filesystem::path> folder_;
};

}  // namespace

std::unique_ptr<SessionStore> makePlatformSessionStore(
    std::optional<std::filesystem::path> folder) {
  return std::make_unique<DpapiSessionStore>(std::move(folder));
}

}  // namespace tovela::backend_kit
