#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What a benchmark learns of one program run in a process of its own: how it ended, the
// kernel's peak resident size of that process (wait4), its wall and CPU time, and what it
// printed when asked to keep it.
struct MeasuredRun {
    int exitCode = -1;
    long peakKiB = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    QByteArray output;
};

struct MeasuredRunSetup {
    QByteArray directory;          // where it runs; empty: here
    QList<QByteArray> environment; // "NAME=value" settings added to the inherited ones
    bool keepOutput = false;       // standard output kept in MeasuredRun::output, else dropped
    bool dropErrors = false;       // standard error dropped, else shared
};

// Runs program (looked up on PATH when it names no folder) with arguments, to its end.
inline MeasuredRun measureRun(const QByteArray& program, const QList<QByteArray>& arguments,
                              const MeasuredRunSetup& setup = {})
{
    // Everything the child needs is made before the fork: after it, only system calls.
    QList<QByteArray> settings = setup.environment;
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& a : arguments)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    int out[2] = {-1, -1};
    if (setup.keepOutput && ::pipe(out) != 0)
        return {};
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(setup.keepOutput ? out[1] : null, STDOUT_FILENO);
        if (setup.dropErrors)
            ::dup2(null, STDERR_FILENO);
        if (setup.keepOutput) {
            ::close(out[0]);
            ::close(out[1]);
        }
        if (!setup.directory.isEmpty() && ::chdir(setup.directory.constData()) != 0)
            ::_exit(126);
        for (QByteArray& setting : settings)
            ::putenv(setting.data());
        ::execvp(program.constData(), argv.data());
        ::_exit(127);
    }
    MeasuredRun run;
    if (setup.keepOutput) {
        ::close(out[1]);
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            run.output.append(buffer, n);
        ::close(out[0]);
    }
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKiB = usage.ru_maxrss;
        run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    return run;
}
