// The test executable's main: on Windows a crash must fail the test (Wine's
// debugger could otherwise turn it into exit code 0), so an unhandled
// exception ends the process with its code and names the test that crashed.
#include <gtest/gtest.h>

#include <cstdio>
#ifdef _WIN32
#include <windows.h>
static LONG WINAPI OnUnhandled(EXCEPTION_POINTERS *e) {
  const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "\nunhandled exception 0x%08lx in %s.%s\n",
               static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode),
               t ? t->test_suite_name() : "?", t ? t->name() : "?");
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}
#endif

int main(int argc, char **argv) {
#ifdef _WIN32
  SetUnhandledExceptionFilter(OnUnhandled);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
