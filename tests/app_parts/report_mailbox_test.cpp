// Workers' reports run on the window's thread in the order they were posted,
// one at a time, also when one of them runs a nested event loop (a modal
// question) while more reports arrive.
#include "app/parts/report_mailbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <string>
#include <thread>
#include <vector>

namespace trelvan {
namespace {

TEST(ReportMailbox, AQuestionInsideAReportKeepsTheOrder) {
  QObject context;
  ReportMailbox mailbox(&context);
  const Deliver deliver = mailbox.deliver();
  std::vector<std::string> ran;
  // The second report opens a "question": a nested event loop, during which
  // a worker posts two more reports. They run after it, after the third.
  deliver([&] { ran.push_back("1"); });
  deliver([&] {
    ran.push_back("2 asks");
    std::thread worker([&] {
      deliver([&] { ran.push_back("4"); });
      deliver([&] { ran.push_back("5"); });
    });
    worker.join();
    QEventLoop question;
    QTimer::singleShot(50, &question, &QEventLoop::quit);
    question.exec();
    ran.push_back("2 answered");
  });
  deliver([&] { ran.push_back("3"); });
  QElapsedTimer waited;
  waited.start();
  while (ran.size() < 6 && waited.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(ran, (std::vector<std::string>{"1", "2 asks", "2 answered", "3", "4", "5"}));
}

}  // namespace
}  // namespace trelvan
