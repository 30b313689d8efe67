// Starts the embedded interpreter once, before any binding test runs.
#include <Python.h>
#include <gtest/gtest.h>

namespace {

class Interpreter : public testing::Environment {
 public:
  void SetUp() override { Py_InitializeEx(0); }
};

const testing::Environment* const kInterpreter = testing::AddGlobalTestEnvironment(new Interpreter);

}  // namespace
