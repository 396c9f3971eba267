/*
 * Walks each link's jobs from the first unanswered one, kept in settled_, so a later drive resumes
 * where a held job stopped the last.
 */
#include "tests/support/app/reply_loop.h"

namespace pivotta::testing {

void ReplyLoop::drive(const NamedLinks& links, const Responder& respond) {
  std::lock_guard lock(mutex_);
  for (const auto& [name, link] : links) {
    const std::vector<SubmittedJob> jobs = link->jobs();
    std::size_t& done = settled_[name];
    while (done < jobs.size()) {
      const std::string job = jobs[done].name;
      if (options_.skip_settled && jobs[done].future.done()) {
        ++done;
        continue;
      }
      std::size_t& nth = nth_[name + "/" + job];
      // Asked with mutex_ held, so a responder must not call back into this loop.
      const Reply r = respond(name, job, nth);
      if (r.result) {
        link->settle(done, *r.result);
      } else if (r.error) {
        link->fail(done, r.error);
      } else {
        // With jobs A, B, C and B held, the index stays at 1 and C is not asked about.
        break;
      }
      ++nth;
      ++done;
    }
  }
}

void ReplyLoop::forget_pending(const NamedLinks& links) {
  std::lock_guard lock(mutex_);
  for (const auto& [name, link] : links) settled_[name] = link->jobs().size();
}

// A new link's jobs start at 0 again; the old index would skip its first ones.
void ReplyLoop::renew() {
  std::lock_guard lock(mutex_);
  settled_.clear();
  nth_.clear();
}

}  // namespace pivotta::testing
