// A thread's part in a clock whose time waits for the threads that use it (a
// stepped clock in tests moves on only while every thread taking part waits on
// it), so such a clock must know a thread from the moment it is started. A
// thread that takes part enlists each thread it starts: the starter calls
// enlist_thread() before it makes the thread, and the new thread calls
// adopt_thread() with the result as its first step. The part ends when the last
// reference to it goes, at the thread's end. A thread that takes part in no such
// clock gets null from enlist_thread(), and adopting null costs nothing.
#pragma once

#include <memory>
#include <string>

namespace pivotta {

class ClockMember {
 public:
  virtual ~ClockMember() = default;
  // On the thread the member is for: the thread takes part from now on.
  virtual void adopt() = 0;
  // A member for a thread this member's thread is about to start.
  virtual std::shared_ptr<ClockMember> enlist(const std::string& name) = 0;
};

using ClockMemberRef = std::shared_ptr<ClockMember>;

// A member for a thread the calling thread is about to start, when the calling
// thread takes part in a clock; null otherwise.
ClockMemberRef enlist_thread(const std::string& name);
// Makes `member` the calling thread's part (null: the thread takes no part any
// more); the thread holds it until it ends or adopts another.
void adopt_thread(ClockMemberRef member);

}  // namespace pivotta
