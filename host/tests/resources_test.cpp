// Reads back the program's resources, compiled into this test from the same script.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The path of the running test program, whose own version block the version tests read.
std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Finds a resource in the test program's own module and copies its bytes; a resource that isn't
// found gives an empty string. LockResource points into the loaded image, so the copy takes
// SizeofResource bytes from there.
std::string ResourceBytes(LPCWSTR name, LPCWSTR type) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(module, name, type);
  if (found == nullptr) return {};
  const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
  return std::string(data, ::SizeofResource(module, found));
}

class VersionBlockTest : public testing::Test {
 protected:
  void SetUp() override {
    const DWORD size = ::GetFileVersionInfoSizeW(OwnPath().c_str(), nullptr);
    ASSERT_GT(size, 0u);
    block_.resize(size);
    ASSERT_TRUE(::GetFileVersionInfoW(OwnPath().c_str(), 0, size, block_.data()));
  }

  // Looks a key up in the "040904e4" string table. A key that isn't there and a zero-length value
  // both give an empty string.
  std::wstring String(const std::wstring& key) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = L"\\StringFileInfo\\040904e4\\" + key;
    if (!::VerQueryValueW(block_.data(), path.c_str(), &value, &length) || length == 0) return {};
    return std::wstring(static_cast<const wchar_t*>(value));
  }

  std::vector<char> block_;
};

TEST_F(VersionBlockTest, StringsNameTheProgramAndItsVersion) {
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"FileVersion", L"1.0.0+1"},        {L"ProductVersion", L"1.0.0+1"},
      {L"FileDescription", L"tovela_app"}, {L"InternalName", L"tovela_app"},
      {L"ProductName", L"tovela_app"},     {L"OriginalFilename", L"tovela_app.exe"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(String(key), value) << key;
  // CompanyName and LegalCopyright need only be present and non-empty.
  EXPECT_FALSE(String(L"CompanyName").empty());
  EXPECT_FALSE(String(L"LegalCopyright").empty());
}

TEST_F(VersionBlockTest, FixedPartAndTranslationMatchTheStringTable) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Each version is two DWORDs of two 16-bit parts each: 0x00010000 holds 1 and 0, and 0x00000001
  // holds 0 and 1, which together read 1.0.0 build 1, as in "1.0.0+1".
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(::VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
  // Four bytes are exactly one language and code page pair, and that pair must be the one spelled
  // by the string table key "040904e4".
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 0x04E4);
}

#pragma pack(push, 2)
// Packing at 2 bytes matches the layout of an icon group resource: a 6-byte header followed by
// 14-byte entries, with no padding.
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colourCount;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytesInResource;
  WORD id;
};
struct IconGroupHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
#pragma pack(pop)

TEST(IconGroupTest, HoldsTheTenImagesWithOnlyTheLargestAsPng) {
  const std::string group = ResourceBytes(MAKEINTRESOURCEW(101), RT_GROUP_ICON);
  ASSERT_GE(group.size(), sizeof(IconGroupHeader));
  const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
  ASSERT_EQ(header->count, 10);
  // Ten entries make exactly 6 + 10 × 14 = 146 bytes, so extra or short data fails here before any
  // entry is read.
  ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + 10 * sizeof(IconGroupEntry));
  const auto* entries = reinterpret_cast<const IconGroupEntry*>(header + 1);

  std::vector<std::tuple<int, int, bool>> images;  // size, bits, stored as PNG
  for (int index = 0; index < header->count; ++index) {
    const IconGroupEntry& entry = entries[index];
    // In an icon directory entry, a width byte of 0 stands for 256 pixels.
    const int size = entry.width == 0 ? 256 : entry.width;
    EXPECT_EQ(entry.width, entry.height);
    const std::string image = ResourceBytes(MAKEINTRESOURCEW(entry.id), RT_ICON);
    ASSERT_GE(image.size(), 8u);
    // An image is PNG when it starts with the 8-byte PNG signature; any other image is read as a
    // bitmap header.
    const bool png = image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    if (!png) {
      // A bitmap image: its header must agree with the directory entry.
      const auto* bitmap = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
      EXPECT_EQ(bitmap->biSize, sizeof(BITMAPINFOHEADER));
      EXPECT_EQ(bitmap->biWidth, size);
      EXPECT_EQ(bitmap->biBitCount, entry.bitCount);
    }
    images.emplace_back(size, entry.bitCount, png);
  }
  // Sorting makes the comparison independent of the order of the entries in the group.
  std::sort(images.begin(), images.end());
  const std::vector<std::tuple<int, int, bool>> expected = {
      {16, 4, false},  {16, 8, false}, {16, 32, false}, {32, 4, false},  {32, 8, false},
      {32, 32, false}, {48, 4, false}, {48, 8, false},  {48, 32, false}, {256, 32, true}};
  EXPECT_EQ(images, expected);
  EXPECT_NE(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)), nullptr);
}

TEST(ManifestTest, AsksForInvokerLevelPerMonitorV2AndWindows10AndNothingElse) {
  // Resource type 24 is the manifest type, and id 1 is the manifest an executable applies to
  // itself.
  const std::string manifest = ResourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_FALSE(manifest.empty());
  for (const char* required : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                               "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
    EXPECT_NE(manifest.find(required), std::string::npos) << required;
  }
  // Each search restarts one character after the previous hit, so overlapping occurrences are
  // counted as well.
  const auto occurrences = [&](const std::string& text) {
    size_t count = 0;
    for (size_t at = manifest.find(text); at != std::string::npos;
         at = manifest.find(text, at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_EQ(occurrences("<supportedOS"), 1u);
  EXPECT_EQ(occurrences("<dependency"), 0u);
}

}  // namespace
