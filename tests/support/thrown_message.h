#pragma once

#include "frameset/exception.h"

#include <QString>
#include <functional>

// The message of the Exception that f throws, or "<nothing thrown>".
inline QString ThrownMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<nothing thrown>");
}
