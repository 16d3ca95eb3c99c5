/*
 * Exercises the replaceable CWin32APIWrapper instance, the wrappers around the utility libraries,
 * and the platform::win32 functions that keep Win32 calling conventions on a POSIX system. The
 * wrapper instances are shared by the whole process, so the tests that touch them destroy them
 * before leaving. The Win32 tests look at what callers depend on: success flags, the last error,
 * sizes asked for with a null buffer, and handles refused once closed. File tests work on real
 * files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "FakeWin32Wrapper.h"
#include "SdkTestSupport.h"
#include "platform/text/Utf.h"
#include "platform/win32/WinCrypt.h"
#include "platform/win32/WinFile.h"
#include "platform/win32/WinNls.h"
#include "platform/win32/WinRpc.h"
#include "printkit/base/MessageDigest.h"
#include "printkit/host/Jetutil2Wrapper.h"
#include "printkit/host/JetutilWrapper.h"
#include "printkit/host/UtilityLibrary.h"

using namespace orvane::sdk::rendering;
using wrapper::CWin32APIWrapper;
namespace w32 = ::platform::win32;

TEST(Wrapper, DefaultIsMadeOnceAndReplacedByTheHost) {
  // An earlier test in this process may have left an instance behind; removing it makes the next
  // check independent of test order.
  CWin32APIWrapper::destroyInstance();
  EXPECT_FALSE(CWin32APIWrapper::hasInstance());
  CWin32APIWrapper* first = CWin32APIWrapper::getInstance();
  EXPECT_EQ(CWin32APIWrapper::getInstance(), first);

  // The counters live outside the fakes because they are read after the fakes have been destroyed.
  std::atomic<int> destroyedP{0}, destroyedQ{0};
  auto* p = new sdktest::FakeWin32Wrapper(&destroyedP);
  auto* q = new sdktest::FakeWin32Wrapper(&destroyedQ);
  // The wrapper takes ownership: this test never deletes p or q, and p must not be used once q has
  // replaced it.
  CWin32APIWrapper::setInstance(p);
  EXPECT_EQ(CWin32APIWrapper::getInstance(), p);
  CWin32APIWrapper::setInstance(nullptr);  // ignored
  EXPECT_EQ(CWin32APIWrapper::getInstance(), p);

  std::string md5;
  EXPECT_TRUE(util::MessageDigest::GetMD5String("abc", md5));
  // The digest goes through whichever instance is current, which is how the fake can count the
  // call and make the next one fail.
  EXPECT_EQ(p->hashCalls, 1);
  p->failHash = true;
  md5 = "unchanged";
  EXPECT_FALSE(util::MessageDigest::GetMD5String("abc", md5));
  // A failed digest leaves the caller's string as it was.
  EXPECT_EQ(md5, "unchanged");

  CWin32APIWrapper::setInstance(q);
  EXPECT_EQ(destroyedP.load(), 1);
  CWin32APIWrapper::destroyInstance();
  EXPECT_EQ(destroyedQ.load(), 1);
  EXPECT_FALSE(CWin32APIWrapper::hasInstance());
}

TEST(Wrapper, UtilityLibrariesAbsentAnswerFailure) {
  // A library that is not beside the SDK binds no entry point.
  wrapper::UtilityLibrary absent("libjetutil-absent.so");
  EXPECT_EQ(absent.function<wrapper::jetutilOpenW_t>("jetutilOpenW"), nullptr);
  // The test bed's stand-ins lie beside the test: a printer that is not
  // installed opens nothing and a handle never handed out is refused.
  auto* jet = wrapper::CjetutilWrapper::getInstance();
  EXPECT_EQ(jet->jetutilOpenW(u"port", 12), 0u);
  w32::DWORD n = 0;
  // The two libraries signal failure in opposite ways: jetutilRead answers 0, while jetutil2SetIF
  // answers something other than 0.
  EXPECT_EQ(jet->jetutilRead(1, nullptr, 0, &n, 2000), 0);
  auto* jet2 = wrapper::Cjetutil2Wrapper::getInstance();
  EXPECT_NE(jet2->jetutil2SetIF(12345, 1), 0);
  wrapper::CjetutilWrapper::destroyInstance();
  wrapper::Cjetutil2Wrapper::destroyInstance();
}

TEST(Win32Layer, HashCallsUseTwoCallSizingAndRefuseBadHandles) {
  w32::HCRYPTPROV prov = 0;
  ASSERT_TRUE(w32::CryptAcquireContextA(&prov, nullptr, nullptr, w32::PROV_RSA_FULL, w32::CRYPT_VERIFYCONTEXT));
  w32::HCRYPTHASH hash = 0;
  EXPECT_FALSE(w32::CryptCreateHash(prov, 0x8004 /* SHA-1 */, 0, 0, &hash));
  ASSERT_TRUE(w32::CryptCreateHash(prov, w32::CALG_MD5, 0, 0, &hash));
  ASSERT_TRUE(w32::CryptHashData(hash, reinterpret_cast<const w32::BYTE*>("abc"), 3, 0));
  w32::DWORD size = 0;
  // With a null buffer the call only reports the size needed, 16 bytes for MD5.
  ASSERT_TRUE(w32::CryptGetHashParam(hash, w32::HP_HASHVAL, nullptr, &size, 0));
  EXPECT_EQ(size, 16u);
  w32::BYTE small[4];
  w32::DWORD smallSize = sizeof small;
  // Too small a buffer fails without spoiling the hash, since the full digest is still read from
  // the same handle below.
  EXPECT_FALSE(w32::CryptGetHashParam(hash, w32::HP_HASHVAL, small, &smallSize, 0));
  EXPECT_EQ(w32::GetLastError(), w32::ERROR_MORE_DATA);
  w32::BYTE digest[16];
  // `size` still holds 16 from the sizing call and now states the capacity of the buffer.
  ASSERT_TRUE(w32::CryptGetHashParam(hash, w32::HP_HASHVAL, digest, &size, 0));
  // The MD5 digest of "abc" starts with 0x90 and ends with 0x72, so both ends of the buffer are
  // checked.
  EXPECT_EQ(digest[0], 0x90);
  EXPECT_EQ(digest[15], 0x72);
  EXPECT_TRUE(w32::CryptDestroyHash(hash));
  EXPECT_FALSE(w32::CryptDestroyHash(hash));  // stale handle
  EXPECT_FALSE(w32::CryptHashData(hash, nullptr, 0, 0));
  EXPECT_TRUE(w32::CryptReleaseContext(prov, 0));
}

TEST(Win32Layer, FileCallsReadWholeFiles) {
  sdktest::TempDir dir;
  sdktest::writeFile(dir / "data.bin", "0123456789");
  const std::u16string path = platform::text::utf8ToUtf16(dir / "data.bin");
  w32::HANDLE file = w32::CreateFileW(path.c_str(), w32::GENERIC_READ, w32::FILE_SHARE_READ, nullptr,
                                      w32::OPEN_EXISTING, w32::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, w32::INVALID_HANDLE_VALUE);
  // Starts at 7 so that the 0 expected below proves the call wrote the high half.
  w32::DWORD high = 7;
  EXPECT_EQ(w32::GetFileSize(file, &high), 10u);
  EXPECT_EQ(high, 0u);
  char buffer[16] = {};
  w32::DWORD read = 0;
  // Asking for 16 bytes of a 10-byte file succeeds with a short count; the zeroed buffer supplies
  // the terminator for the string comparison.
  EXPECT_TRUE(w32::ReadFile(file, buffer, 16, &read, nullptr));
  EXPECT_EQ(read, 10u);
  EXPECT_STREQ(buffer, "0123456789");
  // The end of the file is reported as success with a count of 0, so a reading loop has to watch
  // the count and not the result.
  EXPECT_TRUE(w32::ReadFile(file, buffer, 16, &read, nullptr));  // end of file
  EXPECT_EQ(read, 0u);
  EXPECT_TRUE(w32::CloseHandle(file));
  EXPECT_FALSE(w32::CloseHandle(file));
  EXPECT_EQ(w32::CreateFileW(u"/no/such/file", w32::GENERIC_READ, 0, nullptr, w32::OPEN_EXISTING, 0, nullptr),
            w32::INVALID_HANDLE_VALUE);
  EXPECT_EQ(w32::GetLastError(), w32::ERROR_FILE_NOT_FOUND);
}

// A file's last-write time in 100-ns ticks since 1601, read without opening it.
TEST(Win32Layer, FileTimesFromTheAttributes) {
  sdktest::TempDir dir;
  sdktest::writeFile(dir / "data.bin", "0123456789");
  const std::string file = dir / "data.bin";
  // 2020-01-01T00:00:00Z plus half a second.
  struct timespec times[2] = {{1577836800, 500000000}, {1577836800, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  ::chmod(file.c_str(), 0400);  // a file nobody may open for writing is read all the same
  w32::WIN32_FILE_ATTRIBUTE_DATA data{};
  const std::u16string path = platform::text::utf8ToUtf16(file);
  ASSERT_TRUE(w32::GetFileAttributesExW(path.c_str(), w32::GetFileExInfoStandard, &data));
  // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
  // undefined.
  const uint64_t ticks = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  // 1577836800 s since 1970 plus 11644473600 s from 1601 to 1970 is 13222310400 s; times
  // 10,000,000 ticks, plus 5,000,000 for the half second.
  EXPECT_EQ(ticks, 132223104005000000ull);
  EXPECT_EQ(data.nFileSizeLow, 10u);
  // Equality also rules out further flags beside the one that mode 0400 brings.
  EXPECT_EQ(data.dwFileAttributes, w32::FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(w32::GetFileAttributesExW(u"/no/such/file", w32::GetFileExInfoStandard, &data));
  EXPECT_EQ(w32::GetLastError(), w32::ERROR_FILE_NOT_FOUND);

  w32::FILETIME later = data.ftLastWriteTime;
  ++later.dwHighDateTime;
  // The low half comes first in the braces: these are 2^32 - 1 and 2^32 ticks, neighbours that a
  // comparison starting with the low half would put the wrong way round.
  const w32::FILETIME low = {0xFFFFFFFFu, 0};
  const w32::FILETIME high = {0, 1};
  EXPECT_EQ(w32::CompareFileTime(&data.ftLastWriteTime, &later), -1);
  EXPECT_EQ(w32::CompareFileTime(&later, &data.ftLastWriteTime), 1);
  EXPECT_EQ(w32::CompareFileTime(&later, &later), 0);
  EXPECT_EQ(w32::CompareFileTime(&low, &high), -1) << "the high half counts first";
}

TEST(Win32Layer, LocaleNamesAndUuidTexts) {
  char16_t name[w32::LOCALE_NAME_MAX_LENGTH];
  // The count includes the terminator: five characters of "fr-FR" plus one. The same call with
  // room for 3 answers 0.
  EXPECT_EQ(w32::LCIDToLocaleName(0x040C, nullptr, 0, 0), 6);
  EXPECT_EQ(w32::LCIDToLocaleName(0x040C, name, w32::LOCALE_NAME_MAX_LENGTH, 0), 6);
  EXPECT_EQ(std::u16string(name), u"fr-FR");
  EXPECT_EQ(w32::LCIDToLocaleName(0x040C, name, 3, 0), 0);
  EXPECT_EQ(w32::LCIDToLocaleName(0x7777, name, w32::LOCALE_NAME_MAX_LENGTH, 0), 0);

  // An encoding or an @ suffix does not affect the result, "C" means US English, and an unknown
  // locale answers 0.
  const std::pair<const char*, w32::LANGID> locales[] = {
      {"fr_FR.UTF-8", 0x040C}, {"C", 0x0409}, {"de_DE@euro", 0x0407}, {"xx_YY", 0}};
  for (const auto& [posix, id] : locales) {
    ::setenv("LC_ALL", posix, 1);
    // The language must follow LC_ALL on each call, so an answer kept from the first call would
    // fail here.
    EXPECT_EQ(w32::GetUserDefaultUILanguage(), id) << posix;
  }
  ::unsetenv("LC_ALL");

  w32::UUID uuid{};
  ASSERT_EQ(w32::UuidCreate(&uuid), w32::RPC_S_OK);
  w32::RPC_CSTR text = nullptr;
  ASSERT_EQ(w32::UuidToStringA(&uuid, &text), w32::RPC_S_OK);
  // Copied before RpcStringFreeA releases the text; that call also resets the pointer to null.
  const std::string s(reinterpret_cast<char*>(text));
  EXPECT_EQ(s.size(), 36u);
  // Index 14 opens the third group (8 digits, hyphen, 4 digits, hyphen) and holds the version
  // digit, 4 for a random UUID.
  EXPECT_EQ(s[14], '4');
  EXPECT_EQ(s.find_first_of("ABCDEF"), std::string::npos);
  w32::RpcStringFreeA(&text);
  EXPECT_EQ(text, nullptr);
}
