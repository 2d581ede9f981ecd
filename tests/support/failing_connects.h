#pragma once

namespace movra::test {

// While one lives, the next `count` calls of connect() in this program fail at once with `error`,
// sending nothing, as a connect to a network without a route does. A program that links this has
// its connect() replaced by one that passes every other call on to the C library's.
class FailingConnects {
 public:
  FailingConnects(int count, int error);
  ~FailingConnects();
  FailingConnects(const FailingConnects&) = delete;
  FailingConnects& operator=(const FailingConnects&) = delete;

  // The failures that have not yet been used.
  int Left() const;
};

}  // namespace movra::test
