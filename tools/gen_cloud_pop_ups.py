#!/usr/bin/env python3
"""Writes the cloud account's pop-up templates under resources/UI/: the sign-in
(PopUpCloudLogin), the account creation (PopUpCloudAccountCreate, and PopUpCloudAccountCreate_ko
whose terms stand in a framed box of their own, as Korean terms of consent are shown), and the
cloud menu (PopUpCloudMenu). They share the pop-ups' look (tools/gen_pop_ups.py) and are laid out
for a 1280x720 screen; every label is looked up at run time.

    python3 tools/gen_cloud_pop_ups.py           # write the templates
    python3 tools/gen_cloud_pop_ups.py --check   # fail if the committed templates are out of date
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_pop_ups as pu  # noqa: E402

LEFT = pu.LEFT
CENTRE = pu.CENTRE
FIELD_BG = [0.04, 0.06, 0.09, 1.0]


def label_button(name, pos, size, confirm, calls, font=26):
    """A pop-up button whose label size fits the longest of the four languages."""
    fill, ink = (pu.AMBER, pu.INK) if confirm else (pu.STEEL, pu.LIGHT)
    return pu.node(name, [pu.rect(size, pos), pu.image(fill, raycast=True), {"type": "Button", "onClick": calls}], [
        pu.node("Edge", [pu.stretch()], pu.frame([1, 1, 1, 0.22], 2)),
        pu.node("Label", [pu.stretch(8), pu.text("", font, ink)]),
    ])


def field(name, pos, size, password=False):
    """A one-line input: dark well, cyan underline, the typed text (or its mask) inside."""
    comp = {"type": "InputField", "characterLimit": 128 if password else 254,
            "contentType": 7 if password else 6, "textComponent": {"ref": "Panel/" + name + "/Text"}}
    return pu.node(name, [pu.rect(size, pos), pu.image(FIELD_BG, raycast=True), comp], [
        pu.node("Underline", [pu.rect((0, 3), (0, 0), anchor=(0, 0), anchor_max=(1, 0), pivot=(0.5, 0)),
                              pu.image(pu.FRAME)]),
        pu.node("Text", [pu.stretch(12), pu.text("", 24, pu.LIGHT, LEFT)]),
    ])


def row(label_name, field_name, y, label_x, label_w, field_x, field_w, password=False):
    return [pu.node(label_name, [pu.rect((label_w, 56), (label_x, y)), pu.text("", 24, pu.MUTED, LEFT)]),
            field(field_name, (field_x, y), (field_w, 56), password)]


def login():
    w, h = 760, 480
    children = [pu.node("MainText", [pu.rect((w - 60, 80), (0, 150)), pu.text("", 24, pu.LIGHT)])]
    children += row("EmailText", "EmailInput", 50, -250, 190, 95, 460)
    children += row("PassText", "PassInput", -30, -250, 190, 95, 460, password=True)
    children += [
        label_button("NewAccountBtn", (-226, -170), (260, 62), False, [pu.call("UIPopUpCloudLogin", "CreateNewAccount")],
                     font=24),
        label_button("LoginBtn", (28, -170), (200, 62), True, [pu.call("UIPopUpCloudLogin", "EmailLoginProcess")]),
        label_button("CloseBtn", (236, -170), (168, 62), False, [pu.call("UIPopUpCloudLogin", "CancelEvent")]),
    ]
    comp = {"type": "UIPopUpCloudLogin", "mainText": pu.ref("Panel/MainText"), "emailText": pu.ref("Panel/EmailText"),
            "passText": pu.ref("Panel/PassText"), "newAccountText": pu.ref("Panel/NewAccountBtn/Label"),
            "loginText": pu.ref("Panel/LoginBtn/Label"), "closeText": pu.ref("Panel/CloseBtn/Label"),
            "emailInput": pu.ref("Panel/EmailInput"), "passInput": pu.ref("Panel/PassInput")}
    return pu.root("PopUpCloudLogin", (w, h), comp, children)


def account_create(korean):
    w, h = 800, 660
    children = [pu.node("MainText", [pu.rect((w - 60, 50), (0, 268)), pu.text("", 22, pu.LIGHT)])]
    children += row("EmailText", "EmailInput", 190, -268, 220, 110, 480)
    children += row("PassText", "PassInput", 122, -268, 220, 110, 480, password=True)
    children += row("CheckPassText", "CheckPassInput", 54, -268, 220, 110, 480, password=True)
    if korean:
        # The terms in a framed box, as a consent text stands.
        children.append(pu.node("TermsBox", [pu.rect((w - 80, 132), (0, -64)), pu.image(FIELD_BG)], [
            pu.node("Frame", [pu.stretch()], pu.frame(pu.MUTED, 2)),
            pu.node("TermsText", [pu.stretch(12), pu.text("", 19, pu.MUTED, LEFT)]),
        ]))
        terms = "Panel/TermsBox/TermsText"
    else:
        children.append(pu.node("TermsText", [pu.rect((w - 80, 124), (0, -64)), pu.text("", 18, pu.MUTED, LEFT)]))
        terms = "Panel/TermsText"
    toggle = pu.node("AgreeToggle", [pu.rect((520, 48), (0, -166)), pu.image([0, 0, 0, 0], raycast=True),
                                     {"type": "Toggle", "isOn": False, "graphic": {"ref": "Panel/AgreeToggle/Box/Check"},
                                      "onValueChanged": [pu.call("UIPopUpCloudAccountCreate", "CheckAgree")]}], [
        pu.node("Box", [pu.rect((40, 40), (20, 0), anchor=(0, 0.5), pivot=(0, 0.5)), pu.image(FIELD_BG)], [
            pu.node("Frame", [pu.stretch()], pu.frame(pu.FRAME, 2)),
            pu.node("Check", [pu.stretch(9), pu.image(pu.AMBER)]),
        ]),
        pu.node("AgreeText", [pu.rect((440, 48), (76, 0), anchor=(0, 0.5), pivot=(0, 0.5)), pu.text("", 22, pu.LIGHT, LEFT)]),
    ])
    children += [
        toggle,
        label_button("CreateBtn", (-140, -h / 2 + 58), (250, 62), True,
                     [pu.call("UIPopUpCloudAccountCreate", "CreateAccountProcess")]),
        label_button("CloseBtn", (140, -h / 2 + 58), (250, 62), False, [pu.call("UIPopUpCloudAccountCreate", "CancelEvent")]),
    ]
    name = "PopUpCloudAccountCreate_ko" if korean else "PopUpCloudAccountCreate"
    comp = {"type": "UIPopUpCloudAccountCreate", "mainText": pu.ref("Panel/MainText"),
            "emailText": pu.ref("Panel/EmailText"), "passText": pu.ref("Panel/PassText"),
            "checkPassText": pu.ref("Panel/CheckPassText"), "createText": pu.ref("Panel/CreateBtn/Label"),
            "closeText": pu.ref("Panel/CloseBtn/Label"), "emailInput": pu.ref("Panel/EmailInput"),
            "passInput": pu.ref("Panel/PassInput"), "checkPassInput": pu.ref("Panel/CheckPassInput"),
            "okBtn": pu.ref("Panel/CreateBtn"), "agreeToggle": pu.ref("Panel/AgreeToggle"),
            "termsText": pu.ref(terms), "agreeText": pu.ref("Panel/AgreeToggle/AgreeText")}
    return pu.root(name, (w, h), comp, children)


def cloud_menu():
    w, h = 640, 520
    entries = [("SaveBtn", "CloudSaveProcess", True, 170), ("LoadBtn", "CheckCloudLoad", True, 90),
               ("LogOutBtn", "LogOutProcess", False, 10), ("ResetBtn", "ResetAccountProcess", False, -70)]
    children = [label_button(name, (0, y), (440, 62), confirm, [pu.call("UIPopUpCloudMenu", method)])
                for name, method, confirm, y in entries]
    children.append(label_button("CloseBtn", (0, -h / 2 + 58), (240, 60), False, [pu.call("UIPopUpCloudMenu", "CancelEvent")]))
    comp = {"type": "UIPopUpCloudMenu", "saveText": pu.ref("Panel/SaveBtn/Label"), "loadText": pu.ref("Panel/LoadBtn/Label"),
            "logOutText": pu.ref("Panel/LogOutBtn/Label"), "resetText": pu.ref("Panel/ResetBtn/Label"),
            "closeText": pu.ref("Panel/CloseBtn/Label"), "resetButton": pu.ref("Panel/ResetBtn"),
            "logOutButton": pu.ref("Panel/LogOutBtn")}
    return pu.root("PopUpCloudMenu", (w, h), comp, children)


TEMPLATES = {
    "PopUpCloudLogin": login,
    "PopUpCloudAccountCreate": lambda: account_create(False),
    "PopUpCloudAccountCreate_ko": lambda: account_create(True),
    "PopUpCloudMenu": cloud_menu,
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    return pu.write_all(((os.path.join(pu.OUT, name + ".json"), make) for name, make in TEMPLATES.items()), args.check)


if __name__ == "__main__":
    sys.exit(main())
