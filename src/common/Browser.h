#pragma once
#include <QUrl>

// Opens an address in the system's browser (the identity check page). Tests record it.
class Browser
{
public:
    virtual ~Browser() = default;
    virtual void open(const QUrl& url) = 0;
};
