// The store under load, in process: its write-ahead log stays bounded while writers
// and readers never stop.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "store.h"
#include "tovela/backend_testing/test_data.h"

namespace tovela::backend {
namespace {

namespace fs = std::filesystem;

class ScratchStore {
 public:
  explicit ScratchStore(uintmax_t walLimitBytes)
      : folder_(backend_testing::uniqueTempFolder("tovela-store")),
        store_(folder_, 2, walLimitBytes) {}
  ~ScratchStore() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  Store& operator*() { return store_; }
  uintmax_t walBytes() const {
    std::error_code ec;
    const uintmax_t size = fs::file_size(folder_ + "/tovela.db-wal", ec);
    return ec ? 0 : size;
  }

 private:
  std::string folder_;
  Store store_;
};

Document docWith(const std::string& id, const std::string& tag, size_t textBytes) {
  Document doc;
  doc.id = id;
  doc.fields = {{"tag", Value(tag)}, {"text", Value(std::string(textBytes, 'x'))}};
  return doc;
}

Query tagged(const std::string& tag) {
  return parseQuery({{"where", {{{"field", "tag"}, {"op", "=="}, {"value", {{"text", tag}}}}}}});
}

// Far more is written than the bound, from writers that keep the writer thread busy
// and a reader that keeps a snapshot of the log in use most of the time.
TEST(WriteAheadLog, StaysBoundedUnderSteadyWrites) {
  constexpr uintmax_t kLimit = 1u << 20;
  ScratchStore store(kLimit);
  constexpr int kWriters = 8;
  constexpr int kWritesEach = 100;
  constexpr size_t kDocBytes = 2048;
  static_assert(kWriters * kWritesEach * kDocBytes > kLimit);

  std::atomic<uintmax_t> largest{0};
  std::atomic<int> writersLeft{kWriters};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kWritesEach; ++i) {
        Document doc = docWith(std::to_string(w) + "-" + std::to_string(i),
                               "writer" + std::to_string(w), kDocBytes);
        (*store).write([&](WriteTxn& txn) { txn.putDocument("p/docs", std::move(doc), nullptr); });
        uintmax_t size = store.walBytes();
        uintmax_t seen = largest.load();
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
      }
      --writersLeft;
    });
  }
  threads.emplace_back([&] {
    const Query none = tagged("none");
    while (writersLeft > 0) (*store).runQuery("p/docs", none);
  });
  for (auto& t : threads) t.join();

  EXPECT_LT(largest.load(), 2 * kLimit) << "bytes in the log at its largest";
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ((*store).runQuery("p/docs", tagged("writer" + std::to_string(w))).size(),
              size_t{kWritesEach});
}

}  // namespace
}  // namespace tovela::backend
