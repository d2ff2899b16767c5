// The window as VoiceOver gets it, read and worked through System Events (JavaScript for
// Automation), whose use by osascript GitHub's Mac runners allow. scripts/check-macos-window
// runs it; it runs only on a Mac:
//   osascript -l JavaScript scripts/macos-window-ax.js COMMAND ARGUMENT...
//
//   dump PID                   every element of the process's first window, in the tree's
//                              order, as JSON: role, subrole, title, value, description, help,
//                              enabled, position, size
//   press-row PID PRODUCT KIND presses (AXPress) the check box KIND that follows the text PRODUCT
//   press-button PID TITLE     presses the first button named TITLE
//   agent                      the windows of SecurityAgent, which shows the system's password
//                              dialog, with their elements, as JSON ([] when it shows none)
//   agent-cancel               presses "Cancel" in SecurityAgent's dialog, or types Escape to it
//                              when it names no such button
//   agent-escape               types Escape to SecurityAgent, brought to the front
"use strict";

const kAttributes = {
    role: "AXRole",
    subrole: "AXSubrole",
    title: "AXTitle",
    value: "AXValue",
    description: "AXDescription",
    help: "AXHelp",
    enabled: "AXEnabled",
    position: "AXPosition",
    size: "AXSize",
};

function attribute(element, name) {
    try {
        const value = element.attributes.byName(name).value();
        return value === undefined ? null : value;
    } catch (error) {
        return null;  // the element does not have it
    }
}

function describe(element) {
    const described = {};
    for (const key of Object.keys(kAttributes)) described[key] = attribute(element, kAttributes[key]);
    return described;
}

function processOf(events, pid) {
    const found = events.processes.whose({unixId: Number(pid)});
    if (found.length === 0) throw new Error(`no process ${pid}`);
    return found[0];
}

function windowOf(events, pid) {
    const process = processOf(events, pid);
    if (process.windows.length === 0) throw new Error(`process ${pid} shows no window`);
    return process.windows[0];
}

function press(element) {
    element.actions.byName("AXPress").perform();
}

function pressRow(events, pid, product, kind) {
    let afterProduct = false;
    for (const element of windowOf(events, pid).entireContents()) {
        const role = attribute(element, "AXRole");
        if (role === "AXStaticText") {
            const text = attribute(element, "AXValue") || attribute(element, "AXTitle");
            if (text === product) afterProduct = true;
        } else if (afterProduct && role === "AXCheckBox" && attribute(element, "AXTitle") === kind) {
            press(element);
            return `pressed ${product}: ${kind}`;
        }
    }
    throw new Error(`no check box "${kind}" after "${product}"`);
}

function pressButton(events, pid, title) {
    for (const element of windowOf(events, pid).entireContents()) {
        if (attribute(element, "AXRole") === "AXButton" && attribute(element, "AXTitle") === title) {
            press(element);
            return `pressed "${title}"`;
        }
    }
    throw new Error(`no button "${title}"`);
}

function agentWindows(events) {
    const agents = events.processes.whose({name: "SecurityAgent"});
    if (agents.length === 0) return [];
    const agent = agents[0];
    const windows = [];
    for (let i = 0; i < agent.windows.length; i++) {
        const window = agent.windows[i];
        windows.push({
            window: describe(window),
            elements: window.entireContents().map(describe),
        });
    }
    return windows;
}

function agentCancel(events) {
    const agents = events.processes.whose({name: "SecurityAgent"});
    if (agents.length === 0 || agents[0].windows.length === 0) {
        throw new Error("SecurityAgent shows no dialog");
    }
    const agent = agents[0];
    for (const element of agent.windows[0].entireContents()) {
        if (attribute(element, "AXRole") === "AXButton" && attribute(element, "AXTitle") === "Cancel") {
            press(element);
            return "pressed \"Cancel\"";
        }
    }
    return agentEscape(events);
}

function agentEscape(events) {
    const agents = events.processes.whose({name: "SecurityAgent"});
    if (agents.length === 0) throw new Error("SecurityAgent is not running");
    agents[0].frontmost = true;
    delay(0.5);
    events.keyCode(53);  // Escape
    return "typed Escape";
}

function run(argv) {
    const events = Application("System Events");
    const [command, ...rest] = argv;
    switch (command) {
        case "dump":
            return JSON.stringify(windowOf(events, rest[0]).entireContents().map(describe), null, 1);
        case "press-row":
            return pressRow(events, rest[0], rest[1], rest[2]);
        case "press-button":
            return pressButton(events, rest[0], rest[1]);
        case "agent":
            return JSON.stringify(agentWindows(events), null, 1);
        case "agent-cancel":
            return agentCancel(events);
        case "agent-escape":
            return agentEscape(events);
        default:
            throw new Error(`unknown command "${command}" (see the top of this file)`);
    }
}
