// The feed server over loopback, with scripted harvests and an injected clock.
#include <httplib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "feeds/feed_server.h"
#include "tests/common/raw_client.h"
#include "tests/common/sanitizer_time.h"

namespace harvester {
namespace {

using namespace std::chrono;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RawClient;

using ::testing::StartsWith;

// Harvests that give scripted results, count their calls and can be held until released.
class ScriptedHarvests {
 public:
  // Sets what harvests of this number return. The result is looked up when a harvest ends, so a
  // call made while one is held still decides what that one gives.
  void Give(int number, HarvestResult result) {
    std::lock_guard lock(mutex_);
    results_[number] = std::move(result);
  }
  // Blocks harvests of this number inside Function. Set it before the request that starts the
  // harvest, or the harvest may be over already.
  void Hold(int number) {
    std::lock_guard lock(mutex_);
    held_[number] = true;
  }
  // The flag changes under the lock, so a harvest about to wait cannot miss it. All waiters are
  // woken because harvests and tests share one condition variable.
  void Release(int number) {
    {
      std::lock_guard lock(mutex_);
      held_[number] = false;
    }
    changed_.notify_all();
  }
  // A number not harvested so far reads as 0, since the map creates the missing entry.
  int Calls(int number) {
    std::lock_guard lock(mutex_);
    return calls_[number];
  }
  int Cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  int MostAtOnce() {
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
  }
  // Gives up with false after 10 s, so a test fails rather than hangs. Held harvests count as
  // running.
  bool WaitForRunning(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return running_ >= count; });
  }
  void HoldAll() {
    std::lock_guard lock(mutex_);
    holdAll_ = true;
  }
  void ReleaseAll() {
    {
      std::lock_guard lock(mutex_);
      holdAll_ = false;
    }
    changed_.notify_all();
  }
  // Calls are counted when a harvest begins, so true means that it has started, not that it has
  // ended.
  bool WaitForCalls(int number, int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return calls_[number] >= count; });
  }

  // The harvest function given to the server. A call counts itself, wakes the tests waiting for
  // it, sleeps while its number or everything is held, and then returns the scripted result. The
  // lambda keeps a pointer to this object, which must therefore outlive the server.
  HarvestFunction Function() {
    return [this](int number, std::stop_token stop) {
      std::unique_lock lock(mutex_);
      ++calls_[number];
      // The call includes itself before the maximum is taken: with three others running, running_
      // becomes 4 and so does a lower mostAtOnce_.
      mostAtOnce_ = std::max(mostAtOnce_, ++running_);
      changed_.notify_all();
      // Waiting gives up the mutex, so several harvests can be in here together and tests can read
      // the counters. A stop request ends the wait even while the number is held, which is why the
      // token is asked again below.
      changed_.wait(lock, stop, [&] { return !held_[number] && !holdAll_; });
      --running_;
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
  // The plain condition_variable has no wait that takes a stop token.
  std::condition_variable_any changed_;
  std::map<int, HarvestResult> results_;
  std::map<int, bool> held_;
  std::map<int, int> calls_;
  int cancelled_ = 0;
  int running_ = 0;
  int mostAtOnce_ = 0;
  bool holdAll_ = false;
};

// Rows are numbered from 1 and dated by that number: {"a", "b"} gives a on 12-01 and b on 12-02,
// linked to a.html and b.html. The fixed zero in the date suits up to nine titles.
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

// A failed harvest whose cause reads as given.
HarvestResult Failure(const std::string& cause) {
  HarvestResult result;
  result.cause = EmptyCause::NotRun;
  result.detail = cause;
  return result;
}

// Runs a FeedServer on its own thread, fed by harvests_ and timed by now_. A test scripts its
// harvests, calls Start and then sends requests. harvests_ and now_ are declared before server_,
// so they are destroyed after it and its callbacks stay valid.
class FeedServerTest : public ::testing::Test {
 protected:
  // The two sources differ on purpose: the first has markup in its name and a page address, the
  // second has no page address and a slug with a slash, a non-ASCII character, a space and a
  // percent sign, all of which need escaping.
  void Start(milliseconds harvestWait = 10s) {
    FeedServerConfig config;
    config.harvestWait = harvestWait;
    config.sources = {{1, "One <b>&</b>", "builtin:1", "http://site.test/one/", "one"},
                      {2, "Two", "builtin:2", "", "two/二 %"}};
    Start(std::move(config));
  }
  // Port, interval, harvest function and clock are replaced whatever config holds; sources, waits
  // and deadlines stay as the test set them.
  void Start(FeedServerConfig config) {
    config.port = 0;
    config.minInterval = 600s;
    config.harvest = harvests_.Function();
    // The server's time stands still until Advance moves it. The server reads it from its own
    // threads, hence the atomic.
    config.clock = [this] { return FeedTime{seconds{now_.load()}}; };
    server_ = std::make_unique<FeedServer>(std::move(config));
    ASSERT_TRUE(server_->Bind());
    thread_ = std::thread([this] { server_->Run(); });
    // An answer shows that Run has begun; a test that stops the server right away would otherwise
    // race with the start of the thread.
    ASSERT_TRUE(Client().Get("/healthz"));  // serving
  }
  // Also runs after tests that stopped and joined by themselves: Stop is then called a second time
  // and the join is skipped. Without the join, destroying a running thread would end the program.
  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  // Each call makes a new client and so a new connection. Its 20 s read limit exceeds the default
  // harvest wait of 10 s, so the server's own answer arrives before the client gives up.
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
  // Seconds since 1970: 2027-01-15 08:00:00 UTC, the moment the expected Last-Modified values
  // count from.
  std::atomic<long long> now_{1'800'000'000};
  std::unique_ptr<FeedServer> server_;
  std::thread thread_;
};

// The order matters: the index is read before any feed, while it can still say that nothing was
// harvested, and again after both sources were fetched.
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
  // The slug has to stay one path segment: the slash becomes %2F, the character its three UTF-8
  // bytes %E4%BA%8C, the space %20 and the percent sign %25.
  EXPECT_THAT(index->body, HasSubstr("href=\"/feed/two%2F%E4%BA%8C%20%25.rss\""));
  EXPECT_THAT(index->body,
              HasSubstr("<link rel=\"alternate\" type=\"application/atom+xml\" "
                        "title=\"Two (Atom)\" href=\"/feed/two%2F%E4%BA%8C%20%25.atom\""));
  EXPECT_THAT(index->body, HasSubstr("href=\"/feeds.opml\""));
  EXPECT_THAT(index->body, HasSubstr("not harvested yet"));

  auto atom = Get("/feed/one.atom");
  ASSERT_TRUE(atom);
  EXPECT_EQ(atom->status, 200);
  EXPECT_EQ(atom->get_header_value("Content-Type"), "application/atom+xml; charset=utf-8");
  // The configured port was 0, so the feed's own address has to carry the port really bound.
  EXPECT_THAT(atom->body, HasSubstr("href=\"http://127.0.0.1:" + port + "/feed/one.atom\""));
  EXPECT_THAT(atom->body, HasSubstr("<title>b</title>"));
  EXPECT_FALSE(atom->has_header("X-Harvest-Error"));

  auto rss = Get("/feed/two%2F%E4%BA%8C%20%25.rss");
  ASSERT_TRUE(rss);
  EXPECT_EQ(rss->get_header_value("Content-Type"), "application/rss+xml; charset=utf-8");
  EXPECT_THAT(rss->body, HasSubstr("<title>c</title>"));

  auto all = Get("/feed/all.atom");
  ASSERT_TRUE(all);
  EXPECT_THAT(all->body, HasSubstr("<category term=\"Two\"/>"));
  EXPECT_THAT(all->body, HasSubstr("<title>a</title>"));
  EXPECT_THAT(Get("/")->body, Not(HasSubstr("not harvested yet")));

  // One spelling per feed: others would each be cached apart.
  for (const char* path :
       {"/feed/3.atom", "/feed/1.json", "/feed/", "/nothing", "/feed/1.atom/x", "/feed/01.atom",
        "/feed/001.rss", "/feed/+1.atom", "/feed/1.ATOM", "/feed/All.atom", "/feed/0.atom"}) {
    // Just sources 1 and 2 exist, so 3 and 0 lead nowhere; leading zeros, a plus sign and other
    // letter case are not accepted as spellings of known ones.
    auto missing = Get(path);
    ASSERT_TRUE(missing) << path;
    EXPECT_EQ(missing->status, 404) << path;
  }
  EXPECT_EQ(Get("/healthz")->body, "ok\n");

  // The numbers of this run lead to the slug addresses, for good (the client hands the Location
  // back percent-decoded).
  for (const auto& [from, to] : {std::pair{"/feed/1.atom", "/feed/one.atom"},
                                 std::pair{"/feed/2.rss", "/feed/two/二 %.rss"}}) {
    // The client does not follow redirects by default, so the 301 itself is seen.
    auto moved = Get(from);
    ASSERT_TRUE(moved) << from;
    EXPECT_EQ(moved->status, 301) << from;
    EXPECT_EQ(moved->get_header_value("Location"), "http://127.0.0.1:" + port + to);
  }

  auto opml = Get("/feeds.opml");
  ASSERT_TRUE(opml);
  EXPECT_EQ(opml->status, 200);
  EXPECT_THAT(opml->body, HasSubstr("<outline type=\"rss\" text=\"Two\" title=\"Two\" "
                                    "xmlUrl=\"http://127.0.0.1:" +
                                    port + "/feed/two%2F%E4%BA%8C%20%25.atom\"/>"));
  EXPECT_THAT(opml->body, HasSubstr("htmlUrl=\"http://site.test/one/\""));
}

// The boundary is tested from both sides: at 599 s the cached rows serve even the feed of all
// sources, at exactly 600 s the next request harvests again.
TEST_F(FeedServerTest, HarvestsAtMostOncePerMinimumInterval) {
  harvests_.Give(1, Rows({"a"}));
  Start();
  ASSERT_EQ(Get("/feed/one.atom")->status, 200);
  ASSERT_EQ(Get("/feed/one.rss")->status, 200);
  Advance(599s);
  ASSERT_EQ(Get("/feed/all.atom")->status, 200);
  EXPECT_EQ(harvests_.Calls(1), 1);
  Advance(1s);
  harvests_.Give(1, Rows({"a", "new"}));
  EXPECT_THAT(Get("/feed/one.atom")->body, HasSubstr("<title>new</title>"));
  EXPECT_EQ(harvests_.Calls(1), 2);
}

// The hold is set before the server starts, so the first reader's harvest cannot finish before the
// others join it.
TEST_F(FeedServerTest, ConcurrentReadersShareOneHarvest) {
  harvests_.Give(1, Rows({"a"}));
  harvests_.Hold(1);
  Start();
  std::vector<std::thread> readers;
  std::atomic<int> ok{0};
  // Readers of both formats, all arriving while the harvest is held.
  for (int i = 0; i < 10; ++i) {
    // The format is copied into each thread at its creation, because i moves on while the threads
    // run.
    readers.emplace_back([&, atom = i % 2 == 0] {
      auto response = Get(atom ? "/feed/one.atom" : "/feed/one.rss");
      if (response && response->status == 200) ++ok;
    });
  }
  ASSERT_TRUE(harvests_.WaitForCalls(1, 1));
  std::this_thread::sleep_for(200ms);  // let every reader arrive while the harvest is held
  // Released before the joins: the readers would otherwise sit out the whole harvest wait and get
  // no 200.
  harvests_.Release(1);
  for (auto& reader : readers)
    reader.join();
  EXPECT_EQ(ok, 10);
  EXPECT_EQ(harvests_.Calls(1), 1);
}

// Covers conditional requests first against an unchanged feed, then across further harvests.
TEST_F(FeedServerTest, ValidatorsAndNotModified) {
  harvests_.Give(1, Rows({"a"}));
  Start();
  auto first = Get("/feed/one.atom");
  ASSERT_TRUE(first);
  const std::string tag = first->get_header_value("ETag");
  const std::string modified = first->get_header_value("Last-Modified");
  EXPECT_THAT(tag, ::testing::MatchesRegex("\"[0-9a-f]{16}\""));
  // The time of the harvest that brought the rows, which is the clock's starting value.
  EXPECT_EQ(modified, "Fri, 15 Jan 2027 08:00:00 GMT");

  // Tags are compared weakly, so a W/ prefix still matches, and one match in a list is enough.
  // When both headers are sent the date is ignored. A date one second before the change gets the
  // whole feed, and so does one that cannot be parsed.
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
    auto response = Get("/feed/one.atom", c.headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status) << c.headers.begin()->second;
    if (c.status == 304) {
      EXPECT_TRUE(response->body.empty());
      EXPECT_EQ(response->get_header_value("ETag"), tag);
    }
  }

  // The same rows again keep the validators; new rows change them.
  Advance(600s);
  // The interval has passed, so the source is harvested again, yet equal rows give the same tag.
  EXPECT_EQ(Get("/feed/one.atom", {{"If-None-Match", tag}})->status, 304);
  Advance(600s);
  harvests_.Give(1, Rows({"b"}));
  auto changed = Get("/feed/one.atom", {{"If-None-Match", tag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_NE(changed->get_header_value("ETag"), tag);
  // Two steps of 600 s after 08:00 make 08:20, when the rows changed; the unchanged harvest at
  // 08:10 left no trace.
  EXPECT_EQ(changed->get_header_value("Last-Modified"), "Fri, 15 Jan 2027 08:20:00 GMT");
}

// Follows one source through failure, success, two failures in a row and recovery, moving the
// clock by the minimum interval before each new harvest.
TEST_F(FeedServerTest, FailuresGiveTheLastGoodFeedOrA503WithTheCause) {
  harvests_.Give(1, Failure("request failed: HTTP 404"));
  harvests_.Give(2, Rows({"two"}));
  Start();
  auto none = Get("/feed/one.atom");
  ASSERT_TRUE(none);
  // There is no earlier good harvest to fall back on, so there is nothing to serve but the cause.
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
  auto good = Get("/feed/one.atom");
  EXPECT_EQ(good->status, 200);
  EXPECT_FALSE(good->has_header("X-Harvest-Error"));

  // A failure after good harvests: the last good entries, one entry for the failing episode.
  Advance(600s);
  // Copied unchanged into a header, the CR LF in this cause would begin a header line of its own.
  harvests_.Give(1, Failure("marker not found\r\nInjected: header"));
  auto stale = Get("/feed/one.atom");
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 200);
  EXPECT_THAT(stale->body, HasSubstr("<title>good</title>"));
  EXPECT_THAT(stale->body, HasSubstr("<title>来源出错：marker not found"));
  // The entry's id holds the time of the first failure in the episode: two steps of 600 s give
  // 1800001200 s, written as 1800001200000.
  const std::string episode = "/failure/" + std::to_string(now_.load() * 1000);  // ms
  EXPECT_THAT(stale->body, HasSubstr("builtin:1" + episode + "</id>"));
  // CR and LF are replaced one by one, hence two question marks.
  EXPECT_EQ(stale->get_header_value("X-Harvest-Error"), "marker not found??Injected: header");
  EXPECT_FALSE(stale->has_header("Injected"));
  // The first failure, the good harvest and this failure. The feed of all sources added none, so a
  // failed harvest also counts for the minimum interval.
  EXPECT_EQ(harvests_.Calls(1), 3);
  EXPECT_THAT(Get("/")->body, HasSubstr("(failing since 2027-01-15T08:"));

  Advance(600s);
  harvests_.Give(1, Failure("request failed: timeout"));
  auto still = Get("/feed/one.atom");
  EXPECT_THAT(still->body, HasSubstr("builtin:1" + episode + "</id>"));  // the same episode
  // The cause is now a timeout, but the feed stays the same to the byte as far as its tag tells,
  // so a polling reader is not given a new entry for each failed try.
  EXPECT_EQ(still->get_header_value("ETag"), stale->get_header_value("ETag"));

  Advance(600s);
  harvests_.Give(1, Rows({"good"}));
  auto mended = Get("/feed/one.atom");
  EXPECT_THAT(mended->body, Not(HasSubstr("来源出错")));
  EXPECT_THAT(Get("/")->body, HasSubstr("request failed: timeout"));  // the last error stays
}

// Forty readers wait on source 1 while source 2 and the health check must still answer.
TEST_F(FeedServerTest, ASlowSourceNeverHoldsUpOtherFeeds) {
  harvests_.Give(2, Rows({"two"}));
  harvests_.Hold(1);
  // A wait of 60 s keeps the readers suspended until the release instead of turning them away with
  // a 503.
  Start(milliseconds{60'000});
  // Many readers waiting for the held source (suspended, each holding no thread).
  std::vector<std::thread> readers;
  std::atomic<int> answered{0};
  for (int i = 0; i < 40; ++i) {
    readers.emplace_back([&] {
      if (Get("/feed/one.atom")) ++answered;
    });
  }
  ASSERT_TRUE(harvests_.WaitForCalls(1, 1));
  httplib::Client client("127.0.0.1", server_->Port());
  // Well below the 60 s harvest wait, so an answer held up behind source 1 fails here instead of
  // arriving late.
  client.set_read_timeout(10s);
  auto other = client.Get("/feed/two%2F%E4%BA%8C%20%25.atom");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  auto healthy = client.Get("/healthz");
  ASSERT_TRUE(healthy);
  EXPECT_EQ(healthy->status, 200);
  // Given before the release, because the held harvest picks up its result as soon as it wakes.
  harvests_.Give(1, Rows({"late"}));
  harvests_.Release(1);
  for (auto& reader : readers)
    reader.join();
  EXPECT_EQ(answered, 40);
  EXPECT_EQ(harvests_.Calls(1), 1);
}

// The harvest is not released here: the reader gets its 503 after 200 ms, and the stop in TearDown
// ends the harvest through its token.
TEST_F(FeedServerTest, AReaderWaitsForAHeldHarvestOnlySoLong) {
  harvests_.Hold(1);
  Start(milliseconds{200});
  auto waiting = Get("/feed/one.atom");
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->status, 503);
  EXPECT_EQ(waiting->get_header_value("X-Harvest-Error"), "the harvest is still running");
}

TEST_F(FeedServerTest, StopCancelsHarvestsInFlight) {
  harvests_.Hold(1);
  Start();
  std::thread reader([&] { Get("/feed/one.atom"); });
  // Stopping before the harvest has begun would leave nothing to cancel.
  ASSERT_TRUE(harvests_.WaitForCalls(1, 1));
  server_->Stop();
  thread_.join();
  reader.join();
  // Source 1 stays held, so the harvest can have ended through the stop token alone.
  EXPECT_EQ(harvests_.Cancelled(), 1);
}

// Two kinds of connection are open at the stop: one waiting for a harvest and twenty whose
// requests are unfinished.
TEST_F(FeedServerTest, StopClosesConnectionsStillReadingAtOnce) {
  harvests_.Hold(1);
  Start();
  std::thread reader([&] { Get("/feed/one.atom"); });  // waits for the held harvest
  ASSERT_TRUE(harvests_.WaitForCalls(1, 1));
  std::vector<RawClient> reading;
  for (int i = 0; i < 20; ++i) {
    reading.emplace_back(server_->Port());
    // The header line is left open, so the server is still waiting for the rest of the request.
    reading.back().Send("GET /healthz HTTP/1.1\r\nX-Slow: ");
  }
  const auto begin = steady_clock::now();
  server_->Stop();
  // The join belongs to the measured time: what counts is when Run has returned, not when Stop
  // has.
  thread_.join();
  EXPECT_LT(steady_clock::now() - begin, testing::Scaled(500ms));
  for (RawClient& client : reading)
    EXPECT_TRUE(client.Closed());
  reader.join();
}

// Each refused case oversteps one limit with its own status. The last shows that a header line of
// about 4000 bytes still passes where one of 9000 does not.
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

// Each case sends the same five bytes, hello, as its body, whatever its headers announce. The
// announced 2048 bytes are thus refused on the header alone, while a GET with a body of 5 is
// answered.
TEST_F(FeedServerTest, MethodsAndBodiesBeyondAGetAreRefused) {
  Start();
  const struct {
    const char* request;
    const char* status;
  } cases[] = {
      {"POST /healthz HTTP/1.1\r\nContent-Length: 0\r\n", "HTTP/1.1 405"},
      {"GET /healthz HTTP/1.1\r\nContent-Length: 2048\r\n", "HTTP/1.1 413"},
      {"GET /healthz HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", "HTTP/1.1 413"},
      {"GET /healthz HTTP/1.1\r\nContent-Length: 5\r\n", "HTTP/1.1 200"},
  };
  for (const auto& c : cases) {
    RawClient client(server_->Port());
    // Host carries the real port, or the host check would refuse the request first. Connection:
    // close makes the server hang up after its answer, which WaitClosed waits for.
    client.Send(std::string(c.request) + "Host: localhost:" + std::to_string(server_->Port()) +
                "\r\nConnection: close\r\n\r\nhello");
    EXPECT_TRUE(client.WaitClosed(10s)) << c.request;
    EXPECT_THAT(client.Received(), StartsWith(c.status)) << c.request;
  }
}

// Ranges are not honoured: every answer is the whole feed, and nothing from beyond it.
TEST_F(FeedServerTest, RangeRequestsNeverReadBeyondTheFeed) {
  harvests_.Give(1, Rows({"a", "b", "c"}));
  Start();
  auto whole = Get("/feed/one.atom");
  ASSERT_TRUE(whole);
  // Valid offsets run from 0 to size - 1, so a range starting at size begins just past the last
  // byte.
  const std::size_t size = whole->body.size();
  const std::string ranges[] = {
      "bytes=" + std::to_string(size) + "-99999",  // starting at the end
      "bytes=" + std::to_string(size - 1) + "-" + std::to_string(size + 5000),
      "bytes=0-99999",
      "bytes=99999-",
      "bytes=-99999",
      "bytes=0-10,5-20",                                        // overlapping
      "bytes=0-0,-1,3-,100-200," + std::to_string(size) + "-",  // several
  };
  for (const std::string& range : ranges) {
    auto response = Get("/feed/one.atom", {{"Range", range}});
    ASSERT_TRUE(response) << range;
    EXPECT_EQ(response->status, 200) << range;
    // Comparing whole bodies catches missing bytes as well as extra ones.
    EXPECT_EQ(response->body, whole->body) << range;
    EXPECT_FALSE(response->has_header("Content-Range")) << range;
  }
}

// The client connects to the same loopback address in each case; the Host header alone decides.
TEST_F(FeedServerTest, ARequestNamingAnotherHostIsRefused) {
  harvests_.Give(1, Rows({"a"}));
  Start();
  const std::string port = ":" + std::to_string(server_->Port());
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {"rebound.example" + port, 403},  // a web page whose name now points here
      {"localhost", 403},               // another port
      {"127.0.0.1" + port, 200},
      {"localhost" + port, 200},
      {"[::1]" + port, 200},
  };
  for (const auto& c : cases) {
    auto response = Get("/feed/one.atom", {{"Host", c.host}});
    ASSERT_TRUE(response) << c.host;
    EXPECT_EQ(response->status, c.status) << c.host;
    if (c.status == 403) {
      // This holds because the refused hosts come first in the table; an allowed one before them
      // would already have harvested.
      EXPECT_EQ(harvests_.Calls(1), 0) << "refused before any harvest";
    }
  }
}

TEST_F(FeedServerTest, ARequestStillArrivingAtItsDeadlineIsCutOff) {
  FeedServerConfig config;
  // The injected clock stands still in this test, so the deadline has to run on real time.
  config.requestDeadline = 1s;
  Start(std::move(config));
  RawClient slow(server_->Port());
  ASSERT_TRUE(slow.Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  // A header line every 200 ms: never idle, never done.
  bool cut = false;
  for (int i = 0; i < 100 && !cut; ++i) {
    slow.Send("X-Slow-" + std::to_string(i) + ": x\r\n");
    // Waiting for the close also spaces the lines. With 100 rounds of 200 ms the test gives up
    // after about 20 s.
    cut = slow.WaitClosed(200ms);
  }
  EXPECT_TRUE(cut);
  EXPECT_EQ(Get("/healthz")->status, 200);
}

TEST_F(FeedServerTest, AHugeHeaderBlockIsRefusedBeforeItEnds) {
  Start();
  RawClient client(server_->Port());
  ASSERT_TRUE(client.Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  // Short lines, each within the limits, and no end of the block: about 1 MB.
  const std::string line = "X-Filler: " + std::string(90, 'x') + "\r\n";
  // A line is 10 + 90 + 2 = 102 bytes, so 10,000 of them make about 1 MB. Sending stops early once
  // the server has closed the connection.
  for (int i = 0; i < 10'000 && client.Send(line); ++i) {
  }
  ASSERT_TRUE(client.WaitClosed(10s));
  // The refusal has to reach the client although it was still sending when the server gave up on
  // it.
  EXPECT_THAT(client.Received(), StartsWith("HTTP/1.1 431"));
}

// Clients that have sent half a request line and wait: from one address, and in all.
TEST_F(FeedServerTest, ConnectionsAreLimitedPerClientAddressAndInAll) {
  Start();
  const auto open = [&](const std::string& source, int count) {
    std::vector<RawClient> clients;
    for (int i = 0; i < count; ++i) {
      clients.emplace_back(server_->Port(), source);
      // An unfinished request line keeps the connection open and counted without asking for an
      // answer.
      clients.back().Send("GET /hea");
    }
    return clients;
  };
  // How many the server has closed, once at least `expected` are (or after a while).
  const auto closedOnceSettled = [](std::vector<RawClient>& clients, int expected) {
    int closed = 0;
    // Looks up to 250 times, 20 ms apart, so for about 5 s. The count starts afresh each round,
    // because all clients are asked again.
    for (int round = 0; round < 250; ++round) {
      closed = 0;
      for (RawClient& client : clients)
        closed += client.Closed() ? 1 : 0;
      if (closed >= expected) break;
      std::this_thread::sleep_for(20ms);
    }
    return closed;
  };
  auto fromTwo = open("127.0.0.2", 300);
  // At most 256 connections per address are kept, so 44 of the 300 are closed.
  EXPECT_EQ(closedOnceSettled(fromTwo, 300 - 256), 300 - 256);
  EXPECT_EQ(Get("/healthz")->status, 200);  // another address is still answered

  auto fromThree = open("127.0.0.3", 256);  // 512 in all now
  EXPECT_EQ(closedOnceSettled(fromThree, 0), 0);
  // Beyond the limit in all, a connection is not answered (it waits, or is closed).
  RawClient beyond(server_->Port(), "127.0.0.4");
  ASSERT_TRUE(beyond.Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  beyond.WaitClosed(300ms);
  EXPECT_EQ(beyond.Received(), "");

  // Dropping these clients closes their connections and makes room below the total limit.
  fromTwo.clear();
  bool answered = false;
  // The server notices the closed connections in its own time, so the health check is tried up to
  // 100 times.
  for (int i = 0; i < 100 && !answered; ++i) {
    auto healthy = Get("/healthz");
    answered = healthy && healthy->status == 200;
  }
  EXPECT_TRUE(answered);
}

TEST_F(FeedServerTest, AServedFeedKeepsItsNewestEntries) {
  HarvestResult many;
  for (int i = 0; i < 600; ++i) {  // oldest first
    char date[16];
    // One row per month: i = 0 is 2000-01-01, i = 13 is 2001-02-01 and i = 599 is 2049-12-01, so a
    // higher number is a newer entry.
    std::snprintf(date, sizeof date, "%04d-%02d-01", 2000 + i / 12, i % 12 + 1);
    many.rows.push_back(
        {i + 1, "t" + std::to_string(i), date, "http://site.test/" + std::to_string(i) + ".html"});
  }
  harvests_.Give(1, many);
  Start();
  for (const char* path : {"/feed/one.atom", "/feed/all.rss"}) {
    auto feed = Get(path);
    ASSERT_TRUE(feed);
    const std::string& body = feed->body;
    std::size_t entries = 0;
    // Atom uses one tag and RSS the other, so adding both counts gives the entries of either
    // format.
    for (const char* tag : {"<entry>", "<item>"}) {
      for (auto at = body.find(tag); at != std::string::npos; at = body.find(tag, at + 1))
        ++entries;
    }
    // Of 600 rows the newest 500 stay: t100 to t599, while t0 to t99 are dropped.
    EXPECT_EQ(entries, 500u) << path;
    EXPECT_THAT(body, HasSubstr("<title>t599</title>")) << path;
    EXPECT_THAT(body, HasSubstr("<title>t100</title>")) << path;
    EXPECT_THAT(body, Not(HasSubstr("<title>t99</title>"))) << path;
  }
}

// Linux lists one folder per thread of the process there.
int ThreadsOfThisProcess() {
  int threads = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++threads;
  }
  return threads;
}

TEST_F(FeedServerTest, AThousandSourcesAreHarvestedFourAtATimeWithFewThreads) {
  FeedServerConfig config;
  // Long enough for the feed of all sources to wait until the whole thousand has been harvested.
  config.harvestWait = 120s;
  for (int n = 1; n <= 1000; ++n) {
    config.sources.push_back(
        {n, "S" + std::to_string(n), "file:S" + std::to_string(n), "", "s" + std::to_string(n)});
    // One source succeeds, so the combined feed is a 200, and the other 999 each bring a long
    // cause for the error header.
    harvests_.Give(
        n, n == 1 ? Rows({"one"})
                  : Failure("request failed: " + std::string(100, 'x') + " " + std::to_string(n)));
  }
  // Held before the server starts, so no harvest can slip through before the threads are counted.
  harvests_.HoldAll();
  const int threadsBefore = ThreadsOfThisProcess();
  Start(std::move(config));
  int status = 0;
  std::string errors;
  // status and errors are plain variables: the reader writes them and the test reads them after
  // the join.
  std::thread reader([&] {
    if (auto all = Get("/feed/all.atom")) {
      status = all->status;
      errors = all->get_header_value("X-Harvest-Error");
    }
  });
  ASSERT_TRUE(harvests_.WaitForRunning(4));
  // Counted while four harvests run and the request waits. The allowance also covers the fixture's
  // server thread and the reader.
  EXPECT_LE(ThreadsOfThisProcess() - threadsBefore, 16);
  harvests_.ReleaseAll();
  reader.join();
  // The wait above proved that at least four run together; this proves that no more ever did.
  EXPECT_EQ(harvests_.MostAtOnce(), 4);
  EXPECT_EQ(status, 200);
  // The 999 causes come to about 100 kB in all, so the header has to be cut and the rest given as
  // a number.
  EXPECT_LE(errors.size(), 1024u);
  // Source 1 succeeded, so the list begins with 2.
  EXPECT_THAT(errors, StartsWith("source 2: request failed: xxx"));
  EXPECT_THAT(errors, ::testing::MatchesRegex(".*; \\.\\.\\. and [0-9]+ more"));
}

// The first server takes a free port and keeps it bound while the second asks for the same number.
TEST(FeedServerBindTest, ABusyPortIsReported) {
  FeedServerConfig config;
  config.port = 0;
  FeedServer first(config);
  ASSERT_TRUE(first.Bind());
  config.port = first.Port();
  FeedServer second(config);
  EXPECT_FALSE(second.Bind());
}

// Full four-part addresses starting with 127 count, as does the IPv6 loopback in its short and its
// long spelling. The abbreviated two-part form and an empty text do not.
TEST(FeedServerBindTest, OnlyLiteralLoopbackAddressesAreLoopback) {
  for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "0:0:0:0:0:0:0:1"})
    EXPECT_TRUE(IsLoopbackAddress(address)) << address;
  // Names are never looked up: "localhost" or "127.evil.example" could resolve to anything.
  for (const char* address : {"0.0.0.0", "::", "192.168.1.2", "example.test", "localhost",
                              "127.evil.example", "127.0.0.1.evil.example", "127.1", ""})
    EXPECT_FALSE(IsLoopbackAddress(address)) << address;
}

// Calls the host check directly, for a server on port 8088. Bound to loopback, it wants a loopback
// host in the Host header together with that port: letter case is ignored, IPv6 needs its brackets
// and is compared by value rather than spelling, and a missing port means 80, which is refused.
TEST(FeedServerBindTest, HostsALoopbackServerAnswers) {
  const struct {
    const char* bind;
    const char* host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1:8088", true},
      {"127.0.0.1", "localhost:8088", true},
      {"127.0.0.1", "LocalHost:8088", true},
      {"127.0.0.1", "[::1]:8088", true},
      {"127.0.0.2", "127.0.0.2:8088", true},
      {"::1", "[0:0::1]:8088", true},
      {"127.0.0.1", "evil.example:8088", false},  // a rebound name
      {"127.0.0.1", "localhost.evil.example:8088", false},
      {"127.0.0.1", "127.0.0.1.evil.example:8088", false},
      {"127.0.0.1", "127.0.0.1:8089", false},
      {"127.0.0.1", "127.0.0.1", false},  // port 80
      {"127.0.0.1", "127.0.0.1:", false},
      {"127.0.0.1", "[::1]", false},
      {"127.0.0.1", "::1:8088", false},
      {"127.0.0.1", "", false},
      {"127.0.0.2", "127.0.0.3:8088", false},
      // Bound elsewhere on purpose (with the warning), the server answers any name.
      {"0.0.0.0", "feeds.lan:8088", true},
      {"192.168.1.2", "192.168.1.2:8088", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HostAllowed(c.host, c.bind, 8088), c.allowed) << c.bind << " " << c.host;
}

}  // namespace
}  // namespace harvester
