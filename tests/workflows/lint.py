#!/usr/bin/env python3
"""Lints a workflow (the macOS one by default) where it cannot run: the YAML parses into jobs whose
steps each run a command or use an action, or that call a workflow of this repository that can be
called, job conditions read no secrets and name jobs they need, every shell step
passes `bash -n` and shellcheck (GitHub expressions stood in for by a word), every script of the
repository a step calls exists and is executable, and those scripts pass shellcheck or compile.

Usage: lint.py <repository> [workflow file name, macos.yml by default]"""
import pathlib
import py_compile
import re
import subprocess
import sys
import tempfile

import yaml

EXPRESSION = re.compile(r"\$\{\{.*?\}\}")
REPO_SCRIPT = re.compile(r"""(?:^|[\s"'=])(?:\./)?((?:tests|scripts)/[\w./-]+)""", re.MULTILINE)
SECRETS = re.compile(r"(?<![\w-])secrets\.")


def main() -> int:
    repo = pathlib.Path(sys.argv[1]).resolve()
    workflow_file = repo / ".github/workflows" / (sys.argv[2] if len(sys.argv) > 2 else "macos.yml")
    workflow = yaml.safe_load(workflow_file.read_text())
    problems = []
    scripts = set()

    jobs = workflow.get("jobs") or {}
    if not jobs:
        problems.append("no jobs")
    if True not in workflow and "on" not in workflow:
        problems.append("no triggers")
    for job_name, job in jobs.items():
        where = f"job {job_name}"
        if "uses" in job:
            problems += check_called_workflow(where, repo, job["uses"])
            continue
        if "runs-on" not in job:
            problems.append(f"{where}: no runs-on")
        needs = job.get("needs", [])
        needs = [needs] if isinstance(needs, str) else needs
        for need in needs:
            if need not in jobs:
                problems.append(f"{where}: needs unknown job {need}")
        conditions = [str(job.get("if", ""))]
        for index, step in enumerate(job.get("steps") or []):
            name = step.get("name", step.get("uses", f"step {index + 1}"))
            conditions.append(str(step.get("if", "")))
            if ("run" in step) == ("uses" in step):
                problems.append(f"{where}, {name}: needs exactly one of run and uses")
            if "run" in step:
                problems += check_shell(f"{where}, {name}", step["run"])
                scripts.update(REPO_SCRIPT.findall(step["run"]))
        for condition in conditions:
            if SECRETS.search(condition):
                problems.append(f"{where}: a condition reads secrets: {condition}")
            for used in re.findall(r"needs\.([\w-]+)\.", condition):
                if used not in needs:
                    problems.append(f"{where}: condition reads job {used} it does not need")
        if not job.get("steps"):
            problems.append(f"{where}: no steps")

    for script in sorted(scripts):
        path = repo / script
        if not path.is_file():
            problems.append(f"the workflow calls {script}, which does not exist")
        elif path.suffix == ".sh" and not path.stat().st_mode & 0o111:
            problems.append(f"{script} is not executable")

    local = set((repo / "tests/platform/macos").glob("*.sh")) | set((repo / "tests/platform/macos").glob("*.py"))
    for path in sorted(local | {repo / script for script in scripts if (repo / script).is_file()}):
        if path.suffix == ".py":
            try:
                py_compile.compile(str(path), doraise=True, cfile=tempfile.mktemp())
            except py_compile.PyCompileError as error:
                problems.append(f"{path.relative_to(repo)}: {error}")
        elif path.suffix == ".sh" or path.read_text().startswith("#!/usr/bin/env bash"):
            problems += shellcheck(str(path.relative_to(repo)), path)

    for problem in problems:
        print("FAIL:", problem)
    print(f"{len(jobs)} jobs, {len(scripts)} repository scripts called, "
          f"{'problems: ' + str(len(problems)) if problems else 'no problems'}")
    return 1 if problems else 0


def check_called_workflow(where, repo, uses):
    if not uses.startswith("./.github/workflows/"):
        return [f"{where}: calls {uses}, not a workflow of this repository"]
    called = repo / uses
    if not called.is_file():
        return [f"{where}: calls {uses}, which does not exist"]
    called_workflow = yaml.safe_load(called.read_text())
    triggers = called_workflow.get(True, called_workflow.get("on")) or {}
    if "workflow_call" not in triggers:
        return [f"{where}: calls {uses}, which has no workflow_call trigger"]
    return []


def check_shell(where, script):
    text = EXPRESSION.sub("GITHUB_EXPRESSION", script)
    with tempfile.NamedTemporaryFile("w", suffix=".sh", delete=False) as file:
        # GitHub runs each step as `bash --noprofile --norc -eo pipefail`.
        file.write("#!/usr/bin/env bash\nset -eo pipefail\n" + text)
    path = pathlib.Path(file.name)
    problems = []
    syntax = subprocess.run(["bash", "-n", str(path)], capture_output=True, text=True)
    if syntax.returncode != 0:
        problems.append(f"{where}: bash -n: {syntax.stderr.strip()}")
    problems += shellcheck(where, path)
    path.unlink()
    return problems


def shellcheck(where, path):
    result = subprocess.run(["shellcheck", "--shell=bash", "--format=gcc", str(path)],
                            capture_output=True, text=True)
    if result.returncode == 0:
        return []
    return [f"{where}: shellcheck: {line}" for line in result.stdout.strip().splitlines()] or [
        f"{where}: shellcheck failed: {result.stderr.strip()}"]


if __name__ == "__main__":
    sys.exit(main())
