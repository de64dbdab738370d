#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

namespace mistvale {

// Keeps the application to one running instance per user. The first instance listens on a
// local socket in the user's runtime folder; a later launch connects to it, asks it to open
// its popover (the only way to reach it when no tray host shows its item) and exits.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  enum class Role { primary, secondary, unavailable };

  // `socketPath` is the full path of the socket file.
  explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Becomes the primary instance, or tells the running one to open its popover. Without a
  // usable socket the application runs on unguarded (`unavailable`, logged).
  [[nodiscard]] Role claim();

  // The message a later launch sends.
  static constexpr char kOpenPopoverMessage[] = "open-popover\n";

 signals:
  // A later launch asked for the popover.
  void popoverRequested();

 private:
  [[nodiscard]] bool askRunningInstance();
  void acceptConnections();

  QString socketPath_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace mistvale
