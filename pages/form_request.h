// A form posted to the service for a window: the post runs on a worker, and
// its answer is handed back on the GUI thread only while the window that
// asked still exists.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "session/http_post.h"

// `onAnswer` gets whether an answer came and the answer; it never runs once
// `asker` has gone, nor when the worker was aborted.
void PostFormFor(QObject* asker, std::string url, HttpForm form,
                 std::function<void(bool answered, const std::string& answer)> onAnswer);
