#pragma once
// A web site on 127.0.0.1 (port chosen by the system) that serves scripted pages by path, records
// which paths were asked for, and can slow, hold back or gather requests to show what a caller
// does meanwhile.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace harvester::testing {

class FixtureSite {
 public:
  FixtureSite();
  ~FixtureSite();
  FixtureSite(const FixtureSite&) = delete;
  FixtureSite& operator=(const FixtureSite&) = delete;

  // Serves body (bytes as they are) for GET path; any other path answers 404.
  void Serve(const std::string& path, std::string body, int status = 200,
             std::string contentType = "text/html; charset=gbk");
  // Answers GET path with a 302 redirect to location.
  void Redirect(const std::string& path, std::string location);
  // Every later request is answered only after delay.
  void AnswerAfter(std::chrono::milliseconds delay);
  // Later requests are held until count of them are being answered at once (from then on none
  // is held), or each for at most limit: a client that never sends count at once is seen as such
  // however slowly it starts them.
  void HoldUntilAtOnce(int count, std::chrono::milliseconds limit);
  // Requests for path wait until Release(path) (or 10 s at most, or the site goes), to show what
  // a caller does while its request is under way; Waiting(path): one such request is waiting.
  void Hold(const std::string& path);
  void Release(const std::string& path);
  bool Waiting(const std::string& path) const;
  // "http://127.0.0.1:<port>", no trailing slash.
  std::string Root() const;
  std::vector<std::string> RequestedPaths() const;
  // The most requests that were being answered at the same time.
  int MostAtOnce() const;

 private:
  struct Page {
    std::string body;
    int status;
    std::string contentType;
    std::string location;  // a redirect's target, or empty
  };

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Page> pages_;
  std::vector<std::string> requested_;
  std::chrono::milliseconds delay_{0};
  int atOnce_ = 0;
  int mostAtOnce_ = 0;
  int holdUntil_ = 0;  // 0: no request is held
  std::chrono::milliseconds holdLimit_{0};
  std::condition_variable atOnceChanged_;
  std::set<std::string> held_;
  std::map<std::string, int> waiting_;
  std::condition_variable released_;
};

}  // namespace harvester::testing
