#pragma once
// A window's controls found by their object name, which is the member's name in the window
// class, so that the controls themselves stay private to their window.

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

// The child of `window` of type T named `name`. A window without it ends the test program
// with the window's and the control's names, rather than a crash on a null pointer later.
template <class T> T *Control(const QObject *window, const char *name)
{
    T *control = window->findChild<T *>(QString::fromLatin1(name));
    if (!control)
        qFatal("%s has no %s named %s", qPrintable(window->objectName()), T::staticMetaObject.className(),
               name);
    return control;
}

template <class T> T *Control(const QObject &window, const char *name)
{
    return Control<T>(&window, name);
}

template <class T, class Window> T *Control(const std::unique_ptr<Window> &window, const char *name)
{
    return Control<T>(window.get(), name);
}
