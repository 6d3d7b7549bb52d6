// The feed server over loopback, with scripted harvests and an injected clock.
#include <httplib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "feeds/feed_server.h"

namespace harvester {
namespace {

using namespace std::chrono;
using ::testing::HasSubstr;
using ::testing::Not;

// Harvests that give scripted results, count their calls and can be held until released.
class ScriptedHarvests {
 public:
  void Give(int number, HarvestResult result) {
    std::lock_guard lock(mutex_);
    results_[number] = std::move(result);
  }
  void Hold(int number) {
    std::lock_guard lock(mutex_);
    held_[number] = true;
  }
  void Release(int number) {
    {
      std::lock_guard lock(mutex_);
      held_[number] = false;
    }
    changed_.notify_all();
  }
  int Calls(int number) {
    std::lock_guard lock(mutex_);
    return calls_[number];
  }
  int Cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  bool WaitForCalls(int number, int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return calls_[number] >= count; });
  }

  HarvestFunction Function() {
    return [this](int number, std::stop_token stop) {
      std::unique_lock lock(mutex_);
      ++calls_[number];
      changed_.notify_all();
      changed_.wait(lock, stop, [&] { return !held_[number]; });
      if (stop.stop_requested()) {
        ++cancelled_;
        HarvestResult stopped;
        stopped.stopped = true;
        return stopped;
      }
      return results_[number];
    };
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::map<int, HarvestResult> results_;
  std::map<int, bool> held_;
  std::map<int, int> calls_;
  int cancelled_ = 0;
};

HarvestResult Rows(std::initializer_list<const char*> titles) {
  HarvestResult result;
  int n = 0;
  for (const char* title : titles) {
    ++n;
    result.rows.push_back(
        {n, title, "12-0" + std::to_string(n), "http://site.test/" + std::string(title) + ".html"});
  }
  return result;
}

HarvestResult Failure(const std::string& cause) {
  HarvestResult result;
  result.emptyCause = cause;
  return result;
}

class FeedServerTest : public ::testing::Test {
 protected:
  void Start(milliseconds harvestWait = 10s) {
    FeedServerConfig config;
    config.port = 0;
    config.minInterval = 600s;
    config.harvestWait = harvestWait;
    config.sources = {{1, "One <b>&</b>", "builtin:1", "http://site.test/one/", "one"},
                      {2, "Two", "builtin:2", "", "two"}};
    config.harvest = harvests_.Function();
    config.clock = [this] { return FeedTime{seconds{now_.load()}}; };
    server_ = std::make_unique<FeedServer>(std::move(config));
    ASSERT_TRUE(server_->Bind());
    thread_ = std::thread([this] { server_->Run(); });
    ASSERT_TRUE(Client().Get("/healthz"));  // serving
  }
  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Client Client() {
    httplib::Client client("127.0.0.1", server_->Port());
    client.set_read_timeout(20s);
    return client;
  }
  httplib::Result Get(const std::string& path, const httplib::Headers& headers = {}) {
    return Client().Get(path, headers);
  }
  void Advance(seconds by) { now_ += by.count(); }

  ScriptedHarvests harvests_;
  std::atomic<long long> now_{1'800'000'000};
  std::unique_ptr<FeedServer> server_;
  std::thread thread_;
};

TEST_F(FeedServerTest, PagesFeedsAndUnknownPaths) {
  harvests_.Give(1, Rows({"a", "b"}));
  harvests_.Give(2, Rows({"c"}));
  Start();
  const std::string port = std::to_string(server_->Port());

  auto index = Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_THAT(index->body, HasSubstr("One &lt;b&gt;&amp;&lt;/b&gt;"));
  EXPECT_THAT(index->body, HasSubstr("href=\"/feed/two.rss\""));
  EXPECT_THAT(index->body, HasSubstr("<link rel=\"alternate\" type=\"application/atom+xml\" "
                                     "title=\"Two (Atom)\" href=\"/feed/two.atom\""));
  EXPECT_THAT(index->body, HasSubstr("href=\"/feeds.opml\""));
  EXPECT_THAT(index->body, HasSubstr("not harvested yet"));

  auto atom = Get("/feed/1.atom");
  ASSERT_TRUE(atom);
  EXPECT_EQ(atom->status, 200);
  EXPECT_EQ(atom->get_header_value("Content-Type"), "application/atom+xml; charset=utf-8");
  EXPECT_THAT(atom->body, HasSubstr("href=\"http://127.0.0.1:" + port + "/feed/1.atom\""));
  EXPECT_THAT(atom->body, HasSubstr("<title>b</title>"));
  EXPECT_FALSE(atom->has_header("X-Harvest-Error"));

  auto rss = Get("/feed/2.rss");
  ASSERT_TRUE(rss);
  EXPECT_EQ(rss->get_header_value("Content-Type"), "application/rss+xml; charset=utf-8");
  EXPECT_THAT(rss->body, HasSubstr("<title>c</title>"));

  auto all = Get("/feed/all.atom");
  ASSERT_TRUE(all);
  EXPECT_THAT(all->body, HasSubstr("<category term=\"Two\"/>"));
  EXPECT_THAT(all->body, HasSubstr("<title>a</title>"));
  EXPECT_THAT(Get("/")->body, Not(HasSubstr("not harvested yet")));

  for (const char* path :
       {"/feed/3.atom", "/feed/1.json", "/feed/", "/nothing", "/feed/1.atom/x"}) {
    auto missing = Get(path);
    ASSERT_TRUE(missing) << path;
    EXPECT_EQ(missing->status, 404) << path;
  }
  EXPECT_EQ(Get("/healthz")->body, "ok\n");
}

TEST_F(FeedServerTest, HarvestsAtMostOncePerMinimumInterval) {
  harvests_.Give(1, Rows({"a"}));
  Start();
  ASSERT_EQ(Get("/feed/1.atom")->status, 200);
  ASSERT_EQ(Get("/feed/1.rss")->status, 200);
  Advance(599s);
  ASSERT_EQ(Get("/feed/all.atom")->status, 200);
  EXPECT_EQ(harvests_.Calls(1), 1);
  Advance(1s);
  harvests_.Give(1, Rows({"a", "new"}));
  EXPECT_THAT(Get("/feed/1.atom")->body, HasSubstr("<title>new</title>"));
  EXPECT_EQ(harvests_.Calls(1), 2);
}

TEST_F(FeedServerTest, ConcurrentReadersShareOneHarvest) {
  harvests_.Give(1, Rows({"a"}));
  harvests_.Hold(1);
  Start();
  std::vector<std::thread> readers;
  std::atomic<int> ok{0};
  // As many readers as may wait for one feed (more get an answer at once: see the next test).
  for (int i = 0; i < 10; ++i) {
    readers.emplace_back([&, atom = i % 2 == 0] {
      auto response = Get(atom ? "/feed/1.atom" : "/feed/1.rss");
      if (response && response->status == 200) ++ok;
    });
  }
  ASSERT_TRUE(harvests_.WaitForCalls(1, 1));
  std::this_thread::sleep_for(200ms);  // let every reader arrive while the harvest is held
  harvests_.Release(1);
  for (auto& reader : readers)
    reader.join();
  EXPECT_EQ(ok, 10);
  EXPECT_EQ(harvests_.Calls(1), 1);
}

TEST_F(FeedServerTest, ValidatorsAndNotModified) {
  harvests_.Give(1, Rows({"a"}));
  Start();
  auto first = Get("/feed/1.atom");
  ASSERT_TRUE(first);
  const std::string tag = first->get_header_value("ETag");
  const std::string modified = first->get_header_value("Last-Modified");
  EXPECT_THAT(tag, ::testing::MatchesRegex("\"[0-9a-f]{16}\""));
  EXPECT_EQ(modified, "Fri, 15 Jan 2027 08:00:00 GMT");

  const struct {
    httplib::Headers headers;
    int status;
  } cases[] = {
      {{{"If-None-Match", tag}}, 304},
      {{{"If-None-Match", "\"other\", W/" + tag}}, 304},
      {{{"If-None-Match", "*"}}, 304},
      {{{"If-None-Match", "\"other\""}}, 200},
      {{{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}}, 200},  // tag decides
      {{{"If-Modified-Since", modified}}, 304},
      {{{"If-Modified-Since", "Fri, 15 Jan 2027 07:59:59 GMT"}}, 200},
      {{{"If-Modified-Since", "garbage"}}, 200},
  };
  for (const auto& c : cases) {
    auto response = Get("/feed/1.atom", c.headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status) << c.headers.begin()->second;
    if (c.status == 304) {
      EXPECT_TRUE(response->body.empty());
      EXPECT_EQ(response->get_header_value("ETag"), tag);
    }
  }

  // The same rows again keep the validators; new rows change them.
  Advance(600s);
  EXPECT_EQ(Get("/feed/1.atom", {{"If-None-Match", tag}})->status, 304);
  Advance(600s);
  harvests_.Give(1, Rows({"b"}));
  auto changed = Get("/feed/1.atom", {{"If-None-Match", tag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_NE(changed->get_header_value("ETag"), tag);
  EXPECT_EQ(changed->get_header_value("Last-Modified"), "Fri, 15 Jan 2027 08:20:00 GMT");
}

TEST_F(FeedServerTest, FailuresGiveTheLastGoodFeedOrA503WithTheCause) {
  harvests_.Give(1, Failure("request failed: HTTP 404"));
  harvests_.Give(2, Rows({"two"}));
  Start();
  auto none = Get("/feed/1.atom");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 503);
  EXPECT_EQ(none->get_header_value("X-Harvest-Error"), "request failed: HTTP 404");
  EXPECT_THAT(none->body, HasSubstr("request failed: HTTP 404"));

  // In the feed of all sources the failing one is named and the others are served.
  auto all = Get("/feed/all.rss");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->status, 200);
  EXPECT_EQ(all->get_header_value("X-Harvest-Error"), "source 1: request failed: HTTP 404");
  EXPECT_THAT(all->body, HasSubstr("<title>two</title>"));

  Advance(600s);
  harvests_.Give(1, Rows({"good"}));
  auto good = Get("/feed/1.atom");
  EXPECT_EQ(good->status, 200);
  EXPECT_FALSE(good->has_header("X-Harvest-Error"));

  // A failure after good harvests: the last good entries, one entry for the failing episode.
  Advance(600s);
  harvests_.Give(1, Failure("marker not found\r\nInjected: header"));
  auto stale = Get("/feed/1.atom");
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 200);
  EXPECT_THAT(stale->body, HasSubstr("<title>good</title>"));
  EXPECT_THAT(stale->body, HasSubstr("<title>来源出错：marker not found"));
  const std::string episode = "/failure/" + std::to_string(now_.load());
  EXPECT_THAT(stale->body, HasSubstr("builtin:1" + episode + "</id>"));
  EXPECT_EQ(stale->get_header_value("X-Harvest-Error"), "marker not found??Injected: header");
  EXPECT_FALSE(stale->has_header("Injected"));
  EXPECT_EQ(harvests_.Calls(1), 3);
  EXPECT_THAT(Get("/")->body, HasSubstr("(failing since 2027-01-15T08:"));

  Advance(600s);
  harvests_.Give(1, Failure("request failed: timeout"));
  auto still = Get("/feed/1.atom");
  EXPECT_THAT(still->body, HasSubstr("builtin:1" + episode + "</id>"));  // the same episode
  EXPECT_EQ(still->get_header_value("ETag"), stale->get_header_value("ETag"));

  Advance(600s);
  harvests_.Give(1, Rows({"good"}));
  auto mended = Get("/feed/1.atom");
  EXPECT_THAT(mended->body, Not(HasSubstr("来源出错")));
  EXPECT_THAT(Get("/")->body, HasSubstr("request failed: timeout"));  // the last error stays
}

TEST_F(FeedServerTest, ASlowSourceNeverHoldsUpOtherFeeds) {
  harvests_.Give(2, Rows({"two"}));
  harvests_.Hold(1);
  Start(milliseconds{60'000});
  // More readers of the held source than the server has workers.
  std::vector<std::thread> readers;
  std::atomic<int> answered{0};
  for (int i = 0; i < 40; ++i) {
    readers.emplace_back([&] {
      if (Get("/feed/1.atom")) ++answered;
    });
  }
  ASSERT_TRUE(harvests_.WaitForCalls(1, 1));
  httplib::Client client("127.0.0.1", server_->Port());
  client.set_read_timeout(10s);
  auto other = client.Get("/feed/2.atom");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  auto healthy = client.Get("/healthz");
  ASSERT_TRUE(healthy);
  EXPECT_EQ(healthy->status, 200);
  harvests_.Give(1, Rows({"late"}));
  harvests_.Release(1);
  for (auto& reader : readers)
    reader.join();
  EXPECT_EQ(answered, 40);
  EXPECT_EQ(harvests_.Calls(1), 1);
}

TEST_F(FeedServerTest, AReaderWaitsForAHeldHarvestOnlySoLong) {
  harvests_.Hold(1);
  Start(milliseconds{200});
  auto waiting = Get("/feed/1.atom");
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->status, 503);
  EXPECT_EQ(waiting->get_header_value("X-Harvest-Error"), "the harvest is still running");
}

TEST_F(FeedServerTest, StopCancelsHarvestsInFlight) {
  harvests_.Hold(1);
  Start();
  std::thread reader([&] { Get("/feed/1.atom"); });
  ASSERT_TRUE(harvests_.WaitForCalls(1, 1));
  server_->Stop();
  thread_.join();
  reader.join();
  EXPECT_EQ(harvests_.Cancelled(), 1);
}

TEST_F(FeedServerTest, OversizedRequestsAreRefused) {
  Start();
  httplib::Headers manyHeaders;
  for (int i = 0; i < 100; ++i)
    manyHeaders.emplace("X-Filler-" + std::to_string(i), "x");
  const struct {
    const char* name;
    std::string path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"long request line", "/" + std::string(9000, 'a'), {}, 414},
      {"long header line", "/healthz", {{"X-Long", std::string(9000, 'b')}}, 400},
      {"too many headers", "/healthz", manyHeaders, 431},
      {"within the limits", "/healthz", {{"X-Some", std::string(4000, 'c')}}, 200},
  };
  for (const auto& c : cases) {
    auto response = Get(c.path, c.headers);
    ASSERT_TRUE(response) << c.name;
    EXPECT_EQ(response->status, c.status) << c.name;
  }
}

TEST(FeedServerBindTest, ABusyPortIsReported) {
  FeedServerConfig config;
  config.port = 0;
  FeedServer first(config);
  ASSERT_TRUE(first.Bind());
  config.port = first.Port();
  FeedServer second(config);
  EXPECT_FALSE(second.Bind());
}

TEST(FeedServerBindTest, LoopbackAddresses) {
  for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
    EXPECT_TRUE(IsLoopbackAddress(address)) << address;
  for (const char* address : {"0.0.0.0", "::", "192.168.1.2", "example.test"})
    EXPECT_FALSE(IsLoopbackAddress(address)) << address;
}

}  // namespace
}  // namespace harvester
